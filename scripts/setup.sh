#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; does nothing when all is there.
set -euo pipefail

# -m32 builds need g++-12-multilib and the 32-bit kernel headers
# (linux-libc-dev:i386); the g++-multilib and gcc-multilib metapackages add
# only a link to the 64-bit ones and conflict with every cross compiler
# Debian ships, so they are left out (and removed below where installed).
# The arm64 target: Debian's cross compiler, libsndfile for arm64 through
# multi-arch, and qemu-user to run its programs.
packages=(cmake ninja-build g++ g++-12-multilib linux-libc-dev:i386 libsndfile1-dev libsndfile1-dev:i386
          g++-mingw-w64-i686 wine wine32:i386 googletest
          clang libclang-rt-14-dev gnuplot-nox valgrind file libcli11-dev
          lv2-dev lilv-utils liblilv-dev sordi ffmpeg locales sox
          ecasound lv2file jalv jackd2 jack-capture ardour
          g++-aarch64-linux-gnu qemu-user libsndfile1-dev:arm64
          dpkg-dev lintian man-db groff-base bsdextrautils gzip)
conflicting=(g++-multilib gcc-multilib)

# The tests run the plug-ins and oxhost under a comma-decimal locale too.
test_locale=de_DE.UTF-8
has_test_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }
make_test_locale() {
  has_test_locale && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing locale $test_locale (its tests are skipped); run as root: localedef -i de_DE -f UTF-8 $test_locale" >&2
    return 0
  fi
  echo "Generating the locale $test_locale"
  localedef -i de_DE -f UTF-8 "$test_locale"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  make_test_locale
  exit 0
fi

removals=()
for p in "${conflicting[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && removals+=("$p")
done
first=(g++-12-multilib linux-libc-dev:i386)
cmd="dpkg --add-architecture i386 && dpkg --add-architecture arm64 && apt-get update && apt-get install -y --no-install-recommends --no-remove ${first[*]}"
[ ${#removals[@]} -eq 0 ] || cmd+=" && apt-get remove -y ${removals[*]}"
cmd+=" && apt-get install -y --no-install-recommends --no-remove ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root: $cmd" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
dpkg --add-architecture i386
dpkg --add-architecture arm64
apt-get update -qq
# The 32-bit headers first, so that -m32 builds keep working while the
# conflicting metapackages go; then the rest, removing only those.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends --no-remove "${first[@]}"
if [ ${#removals[@]} -gt 0 ]; then
  echo "Removing ${removals[*]}: they conflict with the arm64 cross compiler"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "${removals[@]}"
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}"
make_test_locale
