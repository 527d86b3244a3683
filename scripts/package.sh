#!/usr/bin/env bash
# Makes the release packages into dist/ and checks them: the 32-bit Windows
# DLLs as a zip and the 64-bit Linux modules with oxhost as a gzipped tarball
# for x86-64 and one for ARM (AArch64), all named for the version in VERSION. Each is built without tests in a
# build tree of its own (build/package-<preset>) and packed by CPack.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
mkdir -p dist
packages=()
for preset in x86-windows x64-linux arm64-linux; do
  build=build/package-$preset
  echo "=== package $preset ==="
  cmake --preset "$preset" -B "$build" --fresh -DOX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 >/dev/null
  (cd "$build" && cpack >/dev/null)
  package=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  archive=$(ls "$build/$package".*)
  cp "$archive" dist/
  packages+=("dist/$(basename "$archive")")
done

./scripts/check-packages.sh "${packages[@]}"
echo "Wrote:"
for p in "${packages[@]}"; do
  printf '  %-50s %s bytes\n' "$p" "$(stat -c %s "$p")"
done
