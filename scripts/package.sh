#!/usr/bin/env bash
# Makes the release packages into dist/ and checks them: the 32-bit Windows
# DLLs as a zip, the 64-bit Linux modules with oxhost as gzipped tarballs for
# x86-64 and ARM (AArch64) and as a Debian package for x86-64, all named for
# the version in VERSION. Each preset is built without tests in a build tree
# of its own (build/package-<preset>) and packed by CPack.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
mkdir -p dist
packages=()

# What the preset's package build adds to the configuration: the Debian
# package beside the tarball of the 64-bit x86 Linux build.
package_options() {
  case $1 in
    x64-linux) echo -DOX_PACKAGE_DEBIAN=ON ;;
  esac
}

# The Debian package CPack made in the build tree, if any, into dist/.
copy_debian_package() {
  local build=$1 deb
  for deb in "$build"/orvex-modules_*.deb; do
    [ -f "$deb" ] || continue
    cp "$deb" dist/
    packages+=("dist/$(basename "$deb")")
  done
}

for preset in x86-windows x64-linux arm64-linux; do
  build=build/package-$preset
  echo "=== package $preset ==="
  # shellcheck disable=SC2046
  cmake --preset "$preset" -B "$build" --fresh -DOX_BUILD_TESTS=OFF $(package_options "$preset") >/dev/null
  cmake --build "$build" -j2 >/dev/null
  (cd "$build" && cpack >/dev/null)
  package=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  archive=$(ls "$build/$package".*)
  cp "$archive" dist/
  packages+=("dist/$(basename "$archive")")
  copy_debian_package "$build"
done

./scripts/check-packages.sh "${packages[@]}"
echo "Wrote:"
for p in "${packages[@]}"; do
  printf '  %-50s %s bytes\n' "$p" "$(stat -c %s "$p")"
done
