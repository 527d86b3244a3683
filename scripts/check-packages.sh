#!/usr/bin/env bash
# Unpacks each release package given and checks what a user gets: the files
# it must hold and nothing else, each binary built for the package's system,
# stripped, exporting exactly its entries and linking only what a user's
# system has, the manuals' pictures, and, in the Linux package, that oxhost
# runs from the unpacked folder, prints the release's version, drives both
# modules and runs every recipe of the module manuals, that nothing names the
# tree it was built in, and that lv2ls and lv2apply find and run the LV2
# bundle once the repository builds one. The Debian package is checked as
# installed: lintian finds no error in it, and from a scratch root it is
# unpacked into (dpkg -x) oxhost runs by name, finds the modules by name,
# runs the manuals' commands, lv2ls and lv2apply find and run the bundle, the
# man page renders without a warning and the bash completion completes.
# The ARM (AArch64) tarball's programs run under qemu-user; lv2ls and
# lv2apply are the machine's x86-64 programs, which cannot load its bundle,
# so that package's LV2 check stops at the files (Debian's arm64 lilv tools
# cannot be installed beside the x86-64 ones). Each package carries a README. Prints one line per check and a closing
# count; exits non-zero on any failure.
#   scripts/check-packages.sh dist/orvex-modules-<version>-<system>-<arch>.zip|.tar.gz ...
#   scripts/check-packages.sh dist/orvex-modules_<version>_amd64.deb
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sh_lines_awk=$root/scripts/sh-lines.awk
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

# Each picture a manual shows (a Markdown image link) and each sound example
# it links (to sounds/*.ogg) is in the package, and each module manual shows
# a picture and links sounds. `docs` is the manuals' folder.
manual_media_present() {
  local docs=$1 manual file missing=()
  for manual in "$docs"/*.md; do
    while read -r file; do
      [ -f "$(dirname "$manual")/$file" ] || missing+=("$(basename "$manual"): $file")
    done < <(grep -o -e '!\[[^]]*\]([^)]*)' -e '\](sounds/[^)]*)' "$manual" | sed 's/.*(\(.*\))/\1/')
  done
  for manual in "$docs"/drift.md "$docs"/chorus.md; do
    grep -q '!\[' "$manual" || missing+=("$(basename "$manual") shows no picture")
    grep -q '](sounds/[^)]*\.ogg)' "$manual" || missing+=("$(basename "$manual") links no sound")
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

# oxhost from the unpacked folder, with a plain environment.
# An ARM package's programs run through the emulator (`emulator`, set per
# package).
emulator=()
run_oxhost() {
  env -i PATH=/usr/bin:/bin "${emulator[@]}" "$@"
}

# Shell code that makes `oxhost` the package's (in `bin`), through the
# emulator where the package is for another processor; nothing otherwise.
oxhost_through_emulator() {
  local bin=$1
  [ ${#emulator[@]} -eq 0 ] || printf 'oxhost() { %s %q "$@"; }; ' "${emulator[*]}" "$bin/oxhost"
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
# that start with oxhost, continuation lines joined) runs with the package's
# oxhost first on the path (`bin`: the tarball's folder, or an installed
# root's usr/bin), in the folder `work`, on the demo chord as chord.wav.
manual_commands_run() {
  local bin=$1 docs=$2 work=$3 manual command count=0
  local prefix
  prefix=$(oxhost_through_emulator "$bin")
  (cd "$work" && run_with "$bin" bash -c "${prefix}oxhost generate pluck-chord -o chord.wav --seconds 6" >/dev/null) ||
    return 1
  for manual in "$docs"/drift.md "$docs"/chorus.md; do
    while IFS= read -r command; do
      count=$((count + 1))
      (cd "$work" && run_with "$bin" bash -c "$prefix$command" >/dev/null) || { echo "failed: $command"; return 1; }
    done < <(sh_lines "$manual" | grep '^oxhost ')
  done
  [ "$count" -gt 0 ] || { echo "no commands found in the manuals"; return 1; }
  echo "$count commands ran"
}

# The lines of a manual's sh blocks, continuation lines joined; from the
# heading given on, when one is.
sh_lines() {
  local manual=$1 from=${2:-}
  awk -v from="$from" -f "$sh_lines_awk" "$manual"
}

# A program by name with `bin` first on a plain path, and nothing of this
# user's set-up: no module path of their own, a home without modules.
run_with() {
  local bin=$1
  shift
  env -i PATH="$bin:/usr/bin:/bin" HOME="$scratch_home" "$@"
}

# A package's README says what the package is, what it needs, how it is
# installed, where the manuals are and under which licence.
check_readme() {
  local readme=$1
  check "its README ($(basename "$readme")) says what it is, needs, how to install, the manuals and the licence" \
    readme_complete "$readme"
}
readme_complete() {
  local readme=$1 word
  [ -f "$readme" ] || { echo "no $readme"; return 1; }
  for word in "Orvex modules $version" Requirements "Manuals" "MIT licence" "about text"; do
    grep -q "$word" "$readme" || { echo "$readme does not mention '$word'"; return 1; }
  done
  grep -Eq "How to install|What is installed where" "$readme" || { echo "$readme does not say how to install"; return 1; }
}

check_windows_package() {
  local top=$1 objdump
  objdump=$(command -v i686-w64-mingw32-objdump) || { fail "i686-w64-mingw32-objdump missing"; return; }
  check "holds the DLLs, the module manuals and the licence" \
    has_files "$top" modules/drift.dll modules/chorus.dll docs/drift.md docs/chorus.md LICENSE
  check "holds nothing else" only_release_files "$top" '^(modules/(drift|chorus)\.dll|docs/(drift|chorus)\.md|docs/img/[^/]+\.png|docs/sounds/[^/]+\.ogg|LICENSE|README\.txt)$'
  check_readme "$top/README.txt"
  for module in "${!exports[@]}"; do
    check "$module.dll is a Windows DLL" built_for "$top/modules/$module.dll" "PE32 executable (DLL)"
    check "$module.dll is for 32-bit x86" built_for "$top/modules/$module.dll" "Intel 80386"
    check "$module.dll exports exactly ${exports[$module]} and imports only system DLLs" \
      exports_exactly "$top/modules/$module.dll" "${exports[$module]}" pe "$objdump"
    check "$module.dll carries a version resource with the release's version" \
      version_resource_reads_back "$top/modules/$module.dll"
  done
  check "no file names the source or build tree" names_no_tree "$top"
  check "the manuals' pictures and sounds are there" manual_media_present "$top/docs"
}

# The Linux package of one processor: `arch` as the package's name gives it
# (x86_64, aarch64), `kind` as `file` names it.
check_linux_package() {
  local top=$1 scratch=$2 arch=$3 kind=$4
  check "holds the modules, oxhost, the manuals and the licence" \
    has_files "$top" modules/drift.so modules/chorus.so bin/oxhost docs/drift.md docs/chorus.md LICENSE
  check "holds nothing else" only_release_files "$top" \
    '^(modules/(drift|chorus)\.so|bin/oxhost|docs/[^/]+\.md|docs/img/[^/]+\.png|docs/sounds/[^/]+\.ogg|lib/lv2/orvex-modules\.lv2/.+|LICENSE|README\.txt)$'
  check_readme "$top/README.txt"
  check "oxhost finds the package's modules by name" describes_module "$top/bin/oxhost" chorus "Zarn_Chorus 1.3"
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
  check "the manuals' pictures and sounds are there" manual_media_present "$top/docs"
  check "the module manuals' recipes run, oxhost on the path$how" manual_commands_run "$top/bin" "$top/docs" "$top"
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

# The Debian package: its fields, its files, lintian, and what a user gets
# once it is installed (unpacked into a scratch root).
check_debian_package() {
  local deb=$1 root=$2 listing
  check "lintian finds no error" lintian_clean "$deb"
  check "is orvex-modules $version for amd64, dependencies found by dpkg-shlibdeps" debian_fields "$deb"
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||') || { fail "dpkg-deb cannot list $deb"; return; }
  check "holds oxhost, the modules, the LV2 bundle, the manuals, README, copyright, changelog, man page and completion" \
    listed_files "$listing" usr/bin/oxhost usr/lib/orvex-modules/chorus.so usr/lib/orvex-modules/drift.so \
    usr/lib/lv2/orvex-modules.lv2/manifest.ttl usr/lib/lv2/orvex-modules.lv2/orvex_bridge.so \
    usr/share/doc/orvex-modules/README usr/share/doc/orvex-modules/copyright \
    usr/share/doc/orvex-modules/changelog.gz usr/share/doc/orvex-modules/oxhost.md \
    usr/share/doc/orvex-modules/chorus.md usr/share/doc/orvex-modules/drift.md \
    usr/share/man/man1/oxhost.1.gz usr/share/bash-completion/completions/oxhost
  check "holds nothing else" listed_only "$listing" \
    '^(usr/bin/oxhost|usr/lib/orvex-modules/(drift|chorus)\.so|usr/lib/lv2/orvex-modules\.lv2/.+|usr/share/doc/orvex-modules/((README|copyright|changelog\.gz|[a-z]+\.md)|img/[^/]+\.png|sounds/[^/]+\.ogg)|usr/share/man/man1/oxhost\.1\.gz|usr/share/bash-completion/completions/oxhost)$'
  if ! dpkg -x "$deb" "$root"; then
    fail "dpkg -x cannot unpack $deb"
    return
  fi
  local bin=$root/usr/bin docs=$root/usr/share/doc/orvex-modules
  check_readme "$docs/README"
  check "the manuals' pictures and sounds are there" manual_media_present "$docs"
  check "the changelog's entry is version $version" changelog_version "$docs/changelog.gz"
  check "its binaries are stripped" all_stripped "$root"
  check "oxhost links only the runtimes and libsndfile" links_only_system "$bin/oxhost" libsndfile.so.1
  check "no file names the source or build tree" names_no_tree "$root"
  check "installed oxhost --version prints $version" prints_version "$bin/oxhost"
  check "installed oxhost finds the chorus by name" named_module_described "$bin" chorus "Zarn_Chorus 1.3"
  check "installed oxhost finds the drift by name" named_module_described "$bin" drift Nuvo_Analogue_Drift
  mkdir -p "$root/work"
  check "installed 'oxhost render chorus' renders by name" named_render "$bin" "$root/work"
  check "the module manuals' recipes run from the installed root" manual_commands_run "$bin" "$docs" "$root/work"
  check "the oxhost manual's examples run from the installed root" oxhost_examples_run "$bin" "$docs" "$root/work"
  check "lv2ls finds both plug-ins with the root's LV2 path" lv2_plugins_listed "$root/usr/lib/lv2" urn:orvex:chorus urn:orvex:drift
  check "lv2apply renders through the installed chorus" lv2_installed_renders "$root" urn:orvex:chorus
  check "man -l renders the man page without a warning" man_page_renders "$root/usr/share/man/man1/oxhost.1.gz"
  check "the bash completion offers commands, options, modules, presets and pin names" \
    completion_completes "$root/usr/share/bash-completion/completions/oxhost" "$bin"
}

# Errors fail the check; warnings and notes are shown (the README says why
# each one left is there).
lintian_clean() {
  local deb=$1 output
  command -v lintian >/dev/null || { echo "lintian missing (scripts/setup.sh installs it)"; return 1; }
  output=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1)
  local status=$?
  [ -z "$output" ] || echo "$output" | sed 's/^/    lintian: /' >&2
  return $status
}

debian_fields() {
  local deb=$1 field value
  for field in Package:orvex-modules Version:"$version" Architecture:amd64 Section:sound; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || { echo "${field%%:*} is '$value', not '${field#*:}'"; return 1; }
  done
  value=$(dpkg-deb -f "$deb" Depends)
  for field in libc6 libsndfile1 libstdc++6; do
    grep -q "\b$field\b" <<<"$value" || { echo "Depends ($value) lacks $field"; return 1; }
  done
  case "$(basename "$deb")" in
    "orvex-modules_${version}_amd64.deb") ;;
    *) echo "$(basename "$deb") is not named orvex-modules_${version}_amd64.deb"; return 1 ;;
  esac
}

listed_files() {
  local listing=$1 f
  shift
  for f in "$@"; do
    grep -qx "$f" <<<"$listing" || { echo "missing $f"; return 1; }
  done
}

listed_only() {
  local listing=$1 allowed=$2 stray
  stray=$(grep -v '/$' <<<"$listing" | grep -Ev "$allowed")
  [ -z "$stray" ] || { echo "unexpected files: $stray"; return 1; }
}

changelog_version() {
  local first
  first=$(zcat "$1" | head -n 1)
  [[ "$first" == "orvex-modules ($version) "* ]] || { echo "changelog begins '$first'"; return 1; }
}

named_module_described() {
  local bin=$1 name=$2 expected=$3 output
  output=$(run_with "$bin" oxhost info "$name") || { echo "$output"; return 1; }
  grep -q "$expected" <<<"$output" || { echo "no '$expected' in: $output"; return 1; }
}

named_render() {
  local bin=$1 work=$2
  (cd "$work" && run_with "$bin" oxhost generate pluck-chord -o named-in.wav --seconds 1 >/dev/null &&
    run_with "$bin" oxhost render chorus -i named-in.wav -o named-out.wav --preset wide >/dev/null) || return 1
  [ -s "$work/named-out.wav" ] || { echo "named-out.wav not written"; return 1; }
}

# The examples of oxhost's manual (its Examples section), in the folder `work`.
oxhost_examples_run() {
  local bin=$1 docs=$2 work=$3 command count=0
  while IFS= read -r command; do
    [[ -z "$command" || "$command" == \#* ]] && continue
    count=$((count + 1))
    (cd "$work" && run_with "$bin" bash -o pipefail -c "$command" >/dev/null) || { echo "failed: $command"; return 1; }
  done < <(sh_lines "$docs/oxhost.md" "## Examples")
  [ "$count" -gt 0 ] || { echo "no examples found"; return 1; }
  echo "$count examples ran"
}

lv2_installed_renders() {
  local root=$1 uri=$2
  (cd "$root/work" && run_with "$root/usr/bin" oxhost generate pluck-chord -o lv2-in.wav --seconds 1 >/dev/null &&
    env -i PATH=/usr/bin:/bin LV2_PATH="$root/usr/lib/lv2" lv2apply -i lv2-in.wav -o lv2-out.wav "$uri") || return 1
  [ -s "$root/work/lv2-out.wav" ] || { echo "lv2apply wrote nothing"; return 1; }
}

# man as lintian runs it: any message on stderr is a warning.
man_page_renders() {
  local page=$1 text warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
    { echo "man failed: $warnings"; return 1; }
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  grep -q "oxhost - run Orvex module libraries" <<<"$text" || { echo "no NAME line in the page"; return 1; }
  grep -q "OXHOST_MODULE_PATH" <<<"$text" || { echo "the page does not describe the module path"; return 1; }
}

# The completion as bash runs it on Tab: COMP_WORDS and COMP_CWORD set, the
# function called, COMPREPLY read.
completion_completes() {
  local script=$1 bin=$2
  run_with "$bin" bash -c '
    source "$1"
    offers() {
      local expected=$1
      shift
      COMP_WORDS=("$@")
      COMP_CWORD=$(($# - 1))
      _oxhost
      printf "%s
" "${COMPREPLY[@]}" | grep -qxF -- "$expected" ||
        { echo "after "$*": no $expected in: ${COMPREPLY[*]}"; return 1; }
    }
    offers render oxhost re &&
      offers --preset oxhost render chorus --pr &&
      offers chorus oxhost info ch &&
      offers wide oxhost render chorus --preset w &&
      offers "Wet=" oxhost render chorus --set We &&
      offers "Analogue\ Drift\ Rate\(s\)=" oxhost render drift --at 2 "Analogue Drift R"
  ' completion "$script"
}

check_package() {
  local archive=$1 name scratch path
  name=$(basename "$archive")
  echo "== $archive"
  if [[ "$name" == *.deb ]]; then
    scratch=$(mktemp -d)
    check_debian_package "$archive" "$scratch/root"
    rm -rf "$scratch"
    return
  fi
  name=${name%.zip}
  name=${name%.tar.gz}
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
# A home without modules for the programs the checks run.
scratch_home=$(mktemp -d)
trap 'rm -rf "$scratch_home"' EXIT
for archive in "$@"; do
  check_package "$archive"
done
echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
