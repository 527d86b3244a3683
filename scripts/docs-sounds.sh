#!/usr/bin/env bash
# Renders the sound examples the module manuals link into docs/sounds/, as
# Ogg Vorbis. Each recipe's `oxhost` command runs as the manual writes it,
# with the oxhost and the modules of the build given, and its output becomes
# the example named after it (`-o wide.wav` gives sounds/wide.ogg). What went
# in is there too:
#   chord.ogg  the demo chord, the input of the chorus recipes
#   tone.ogg   a steady tone of 220 Hz
# The drift writes a control signal, not audio: its examples are that tone
# with its pitch following Drift.Out as octaves (scripts/drift-tone.awk),
# over the middle 12 seconds of the render. Fails when the sounds written and
# the sounds the manuals link differ.
# Run by docs-pictures.sh with its build tree:
#   scripts/docs-sounds.sh BUILD_DIR
# sox -R gives each Ogg stream the same serial number from run to run, so the
# same libvorbis writes the same bytes; another version of it may not.
set -euo pipefail
build=$(cd "${1:?usage: docs-sounds.sh BUILD_DIR}" && pwd)
cd "$(dirname "$0")/.."

repo=$PWD
sounds=$repo/docs/sounds
rm -rf "$sounds"
mkdir -p "$sounds"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

excerpt_seconds=12

# Quality 0 (about 64 kbit/s for stereo) keeps each example in tens of KB and
# the chorus's stereo image intact.
to_ogg() {
  sox -R -V1 "$1" -C 0 "$sounds/$2.ogg"
}

# The tone following a drift render (text in sox's dat form on stdin).
tone_to_ogg() {
  awk -v rate=44100 -v pitch=220 -f "$repo/scripts/drift-tone.awk" >tone.dat
  to_ogg tone.dat "$1"
}

# The middle of a render, all of it when it is shorter.
drift_to_ogg() {
  local render=$1 name=$2 start
  start=$(awk -v length_s="$(soxi -V1 -D "$render")" -v excerpt="$excerpt_seconds" \
    'BEGIN { print (length_s > excerpt) ? (length_s - excerpt) / 2 : 0 }')
  sox -V1 "$render" -t dat - trim "$start" "$excerpt_seconds" | tone_to_ogg "$name"
}

# A recipe as a user runs it: oxhost on the path, the modules found by name,
# nothing of this machine's set-up.
run_recipe() {
  env -i PATH="$build/bin:/usr/bin:/bin" HOME="$scratch" OXHOST_MODULE_PATH="$build/lib" bash -c "$1" >/dev/null
}

"$build/bin/oxhost" generate pluck-chord -o chord.wav >/dev/null
to_ogg chord.wav chord
sox -V1 -n -r 44100 -c 1 -t dat - trim 0 "$excerpt_seconds" | tone_to_ogg tone

for manual in "$repo"/docs/chorus.md "$repo"/docs/drift.md; do
  while IFS= read -r recipe; do
    output=$(sed -n 's/.* -o \([^ ]*\)\.wav.*/\1/p' <<<"$recipe")
    [ -n "$output" ] || { echo "no -o FILE.wav in: $recipe" >&2; exit 1; }
    [ ! -e "$sounds/$output.ogg" ] || { echo "two recipes write $output.wav" >&2; exit 1; }
    run_recipe "$recipe"
    case $recipe in
      "oxhost render drift "*) drift_to_ogg "$output.wav" "$output" ;;
      *) to_ogg "$output.wav" "$output" ;;
    esac
  done < <(awk -f "$repo/scripts/sh-lines.awk" "$manual" | grep '^oxhost render ')
done

linked=$({ grep -oh '](sounds/[^)]*\.ogg)' "$repo"/docs/*.md || true; } | sed 's|^](sounds/\(.*\))$|\1|' | LC_ALL=C sort -u)
written=$(cd "$sounds" && printf '%s\n' *.ogg | LC_ALL=C sort)
if [ "$linked" != "$written" ]; then
  echo "The manuals' sound links (<) and the sounds written (>) differ:" >&2
  diff <(echo "$linked") <(echo "$written") >&2 || true
  exit 1
fi
