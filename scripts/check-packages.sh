#!/usr/bin/env bash
# Unpacks each release package given and checks what a user gets: the files
# it must hold and nothing else, each binary built for the package's system,
# stripped, exporting exactly its entries and linking only what a user's
# system has, the manuals' pictures, and, in the Linux package, that oxhost
# runs from the unpacked folder, prints the release's version, drives both
# modules and runs every recipe of the module manuals, that nothing names the
# tree it was built in, and that lv2ls and lv2apply find and run the LV2
# bundle once the repository builds one. The ARM (AArch64) package's programs
# run under qemu-user; lv2ls and lv2apply are the machine's x86-64 programs,
# which cannot load its bundle, so that package's LV2 check stops at the
# files (Debian's arm64 lilv tools cannot be installed beside the x86-64
# ones). Prints one line per check and a closing count; exits non-zero on
# any failure.
#   scripts/check-packages.sh dist/orvex-modules-<version>-<system>-<arch>.zip|.tar.gz ...
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$root/VERSION")
passed=0
failed=0
# What the host looks up in each module library.
declare -A exports=([drift]="getModuleProperties;makeModule" [chorus]=main)

pass() {
  echo "  ok: $1"
  passed=$((passed + 1))
}
fail() {
  echo "  FAILED: $1"
  failed=$((failed + 1))
}
check() {
  local what=$1
  shift
  local output
  if output=$("$@" 2>&1); then pass "$what"; else fail "$what"$'\n'"$output"; fi
}

# Every file of the package, relative to its top folder, must be one a
# release holds: no test programs, build leftovers or unshipped builds.
only_release_files() {
  local top=$1 allowed=$2 stray
  stray=$(cd "$top" && find . -type f | sed 's|^\./||' | grep -Ev "$allowed")
  [ -z "$stray" ] || { echo "unexpected files: $stray"; return 1; }
}

has_files() {
  local top=$1
  shift
  for f in "$@"; do
    [ -f "$top/$f" ] || { echo "missing $f"; return 1; }
  done
}

# Each picture a manual shows (a Markdown image link) is in the package, and
# each module manual shows some.
manual_pictures_present() {
  local top=$1 manual picture missing=()
  for manual in "$top"/docs/*.md; do
    while read -r picture; do
      [ -f "$(dirname "$manual")/$picture" ] || missing+=("$(basename "$manual"): $picture")
    done < <(grep -o '!\[[^]]*\]([^)]*)' "$manual" | sed 's/.*(\(.*\))/\1/')
  done
  for manual in "$top"/docs/drift.md "$top"/docs/chorus.md; do
    grep -q '!\[' "$manual" || missing+=("$(basename "$manual") shows no picture")
  done
  [ ${#missing[@]} -eq 0 ] || { printf '%s\n' "${missing[@]}"; return 1; }
}

# The file is built for the package's system and processor: `file` names it.
built_for() {
  local file=$1 kind=$2 description
  description=$(file -b "$file")
  [[ "$description" == *"$kind"* ]] || { echo "$file: $description, not $kind"; return 1; }
}

# The DLL's version resource, as the system's file properties show it,
# carries the version in VERSION.
version_resource_reads_back() {
  local library=$1 windres
  windres=$(command -v i686-w64-mingw32-windres) || { echo "i686-w64-mingw32-windres missing"; return 1; }
  cmake -DLIBRARY="$library" -DVERSION="$(head -n1 "$root/VERSION")" -DWINDRES="$windres" \
    -P "$root/cmake/check_version_resource.cmake"
}

exports_exactly() {
  local library=$1 expected=$2 format=$3 tool=$4
  cmake -DLIBRARY="$library" -DEXPECTED="$expected" -DFORMAT="$format" -DTOOL="$tool" \
    -P "$root/cmake/check_exports.cmake"
}

# An ELF file needs only the libraries named (besides the C and C++ runtimes)
# and carries no run path: nothing of the build tree is looked up at run time.
links_only_system() {
  local file=$1
  shift
  local system=(libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1 "$@")
  local dynamic needed
  dynamic=$(readelf -d "$file") || return 1
  if grep -Eq 'RPATH|RUNPATH' <<<"$dynamic"; then
    echo "$file has a run path: $(grep -E 'RPATH|RUNPATH' <<<"$dynamic")"
    return 1
  fi
  for needed in $(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic"); do
    [[ " ${system[*]} " == *" $needed "* ]] || { echo "$file needs $needed"; return 1; }
  done
}

# No ELF file of the package carries its symbol table or debug information.
all_stripped() {
  local top=$1 unstripped
  unstripped=$(find "$top" -type f -exec file {} + | grep -E 'ELF.*not stripped|ELF.*with debug_info')
  [ -z "$unstripped" ] || { echo "$unstripped"; return 1; }
}

# Nothing in the package refers to where it was built: a user has no such
# folder.
names_no_tree() {
  local top=$1 named
  named=$(grep -rl --binary-files=text -F "$root" "$top")
  [ -z "$named" ] || { echo "these name $root: $named"; return 1; }
}

# oxhost from the unpacked folder, with a plain environment; an ARM
# package's programs through the emulator (`emulator`, set per package).
emulator=()
run_oxhost() {
  env -i PATH=/usr/bin:/bin "${emulator[@]}" "$@"
}

prints_version() {
  local oxhost=$1 output
  output=$(run_oxhost "$oxhost" --version) || { echo "$output"; return 1; }
  grep -Eq "(^|[^0-9.])${version//./\\.}([^0-9.]|$)" <<<"$output" || {
    echo "'$oxhost --version' printed '$output', not version $version"
    return 1
  }
}

describes_module() {
  local oxhost=$1 library=$2 name=$3 output
  output=$(run_oxhost "$oxhost" info "$library") || { echo "$output"; return 1; }
  grep -q "$name" <<<"$output" || { echo "no '$name' in: $output"; return 1; }
}

renders() {
  local oxhost=$1 library=$2 out=$3
  shift 3
  run_oxhost "$oxhost" render "$library" -o "$out" --seconds 1 "$@" || return 1
  [ -s "$out" ] || { echo "$out not written"; return 1; }
}

# Every command of the module manuals' recipes (the lines of their sh blocks
# that start with bin/oxhost, continuation lines joined) runs from the
# unpacked folder, on the demo chord as chord.wav.
manual_commands_run() {
  local top=$1 manual command count=0
  (cd "$top" && run_oxhost bin/oxhost generate pluck-chord -o chord.wav --seconds 6 >/dev/null) || return 1
  for manual in "$top"/docs/drift.md "$top"/docs/chorus.md; do
    while IFS= read -r command; do
      count=$((count + 1))
      (cd "$top" && env -i PATH=/usr/bin:/bin bash -c "${emulator[*]:+${emulator[*]} }$command" >/dev/null) ||
        { echo "failed: $command"; return 1; }
    done < <(awk '/^```sh$/ { code = 1; next } /^```/ { code = 0 }
                  code { line = line $0; if (sub(/\\$/, "", line)) next; if (line ~ /^bin\/oxhost /) print line; line = "" }' "$manual")
  done
  [ "$count" -gt 0 ] || { echo "no commands found in the manuals"; return 1; }
  echo "$count commands ran"
}

check_windows_package() {
  local top=$1 objdump
  objdump=$(command -v i686-w64-mingw32-objdump) || { fail "i686-w64-mingw32-objdump missing"; return; }
  check "holds the DLLs, the module manuals and the licence" \
    has_files "$top" modules/drift.dll modules/chorus.dll docs/drift.md docs/chorus.md LICENSE
  check "holds nothing else" only_release_files "$top" '^(modules/(drift|chorus)\.dll|docs/(drift|chorus)\.md|docs/img/[^/]+\.png|LICENSE)$'
  for module in "${!exports[@]}"; do
    check "$module.dll is a Windows DLL" built_for "$top/modules/$module.dll" "PE32 executable (DLL)"
    check "$module.dll is for 32-bit x86" built_for "$top/modules/$module.dll" "Intel 80386"
    check "$module.dll exports exactly ${exports[$module]} and imports only system DLLs" \
      exports_exactly "$top/modules/$module.dll" "${exports[$module]}" pe "$objdump"
    check "$module.dll carries a version resource with the release's version" \
      version_resource_reads_back "$top/modules/$module.dll"
  done
  check "no file names the source or build tree" names_no_tree "$top"
  check "the manuals' pictures are there" manual_pictures_present "$top"
}

# The Linux package of one processor: `arch` as the package's name gives it
# (x86_64, aarch64), `kind` as `file` names it.
check_linux_package() {
  local top=$1 scratch=$2 arch=$3 kind=$4
  check "holds the modules, oxhost, the manuals and the licence" \
    has_files "$top" modules/drift.so modules/chorus.so bin/oxhost docs/drift.md docs/chorus.md LICENSE
  check "holds nothing else" only_release_files "$top" \
    '^(modules/(drift|chorus)\.so|bin/oxhost|docs/[^/]+\.md|docs/img/[^/]+\.png|lib/lv2/orvex-modules\.lv2/.+|LICENSE)$'
  check "oxhost is a 64-bit $arch Linux program" built_for "$top/bin/oxhost" "ELF 64-bit LSB pie executable, $kind"
  for module in "${!exports[@]}"; do
    check "$module.so is a 64-bit $arch shared object" built_for "$top/modules/$module.so" "ELF 64-bit LSB shared object, $kind"
    check "$module.so exports exactly ${exports[$module]}" \
      exports_exactly "$top/modules/$module.so" "${exports[$module]}" elf nm
    check "$module.so links only the C and C++ runtimes" links_only_system "$top/modules/$module.so"
  done
  check "oxhost links only the runtimes and libsndfile" links_only_system "$top/bin/oxhost" libsndfile.so.1
  check "its binaries are stripped" all_stripped "$top"
  check "no file names the source or build tree" names_no_tree "$top"
  local how=""
  [ ${#emulator[@]} -eq 0 ] || how=" (under ${emulator[0]})"
  check "oxhost --version prints $version$how" prints_version "$top/bin/oxhost"
  check "oxhost info describes the drift$how" describes_module "$top/bin/oxhost" "$top/modules/drift.so" Nuvo_Analogue_Drift
  check "oxhost info describes the chorus$how" describes_module "$top/bin/oxhost" "$top/modules/chorus.so" "Zarn_Chorus 1.3"
  check "oxhost renders the drift$how" renders "$top/bin/oxhost" "$top/modules/drift.so" "$scratch/drift.wav" \
    --set Active=ON --set "Analogue Drift Depth=10"
  check "oxhost renders the chorus$how" renders "$top/bin/oxhost" "$top/modules/chorus.so" "$scratch/chorus.wav"
  check "the manuals' pictures are there" manual_pictures_present "$top"
  check "the module manuals' recipes run$how" manual_commands_run "$top"
}

# Once the repository builds the LV2 bundle, the Linux package carries it:
# lilv's lv2ls finds both modules in it, and its binaries need nothing of
# the build tree.
check_lv2_bundle() {
  local top=$1 kind=$2 bundle=$1/lib/lv2/orvex-modules.lv2 binary
  check "holds the LV2 bundle" has_files "$bundle" manifest.ttl chorus.ttl drift.ttl
  for binary in "$bundle"/*.so "$bundle"/modules/*.so; do
    check "lv2 bundle: ${binary#"$bundle"/} is for $kind" built_for "$binary" "ELF 64-bit LSB shared object, $kind"
    check "lv2 bundle: ${binary#"$bundle"/} links only the C and C++ runtimes" links_only_system "$binary"
  done
  if [ ${#emulator[@]} -gt 0 ]; then
    echo "  skipped: lv2ls and lv2apply on the bundle: the machine's are x86-64 programs, which cannot load it"
    return
  fi
  check "lv2ls finds the chorus and the drift in the bundle" lv2_plugins_listed "$top/lib/lv2" urn:orvex:chorus urn:orvex:drift
  check "lv2apply renders the demo chord through the bundle's chorus" lv2_renders "$top" urn:orvex:chorus
}

lv2_renders() {
  local top=$1 uri=$2
  (cd "$top" && run_oxhost bin/oxhost generate pluck-chord -o lv2-in.wav --seconds 1 >/dev/null &&
    env -i PATH=/usr/bin:/bin LV2_PATH="$top/lib/lv2" lv2apply -i lv2-in.wav -o lv2-out.wav "$uri") || return 1
  [ -s "$top/lv2-out.wav" ] || { echo "lv2apply wrote nothing"; return 1; }
}

lv2_plugins_listed() {
  local path=$1 listed uri
  shift
  listed=$(env -i PATH=/usr/bin:/bin LV2_PATH="$path" lv2ls) || return 1
  for uri in "$@"; do
    grep -qx "$uri" <<<"$listed" || { echo "lv2ls does not list $uri: $listed"; return 1; }
  done
}

check_package() {
  local archive=$1 name scratch path
  name=$(basename "$archive")
  name=${name%.zip}
  name=${name%.tar.gz}
  echo "== $archive"
  if [[ "$name" != orvex-modules-"$version"-* ]]; then
    fail "$archive is not named for version $version"
    return
  fi
  scratch=$(mktemp -d)
  path=$(realpath "$archive")
  if ! (cd "$scratch" && cmake -E tar xf "$path"); then
    fail "cannot unpack $archive"
  elif [ ! -d "$scratch/$name" ]; then
    fail "$archive does not unpack into the folder $name"
  else
    case "$name" in
      *-windows-x86) check_windows_package "$scratch/$name" ;;
      *-linux-x86_64)
        emulator=()
        check_linux_package "$scratch/$name" "$scratch" x86_64 x86-64
        [ ! -f "$root/lv2/CMakeLists.txt" ] || check_lv2_bundle "$scratch/$name" x86-64
        ;;
      *-linux-aarch64)
        # As the arm64 preset runs its programs (cmake/arm64-linux.cmake).
        emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
        if ! command -v qemu-aarch64 >/dev/null; then
          fail "qemu-aarch64 missing (scripts/setup.sh installs it)"
        else
          check_linux_package "$scratch/$name" "$scratch" aarch64 "ARM aarch64"
          [ ! -f "$root/lv2/CMakeLists.txt" ] || check_lv2_bundle "$scratch/$name" "ARM aarch64"
        fi
        emulator=()
        ;;
      *) fail "$archive: no checks for this system" ;;
    esac
  fi
  rm -rf "$scratch"
}

[ $# -gt 0 ] || { echo "usage: $0 PACKAGE..." >&2; exit 2; }
for archive in "$@"; do
  check_package "$archive"
done
echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
