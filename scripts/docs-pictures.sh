#!/usr/bin/env bash
# Draws the manuals' pictures into docs/img/ from real renders of the modules
# through oxhost (32-bit Linux build, a build tree of its own: build/docs):
#   drift-two-rates.png      a minute of Drift.Out at two rates
#   chorus-delay-sweeps.png  the delay of each chorus voice over six seconds,
#                            sine and triangle LFOs, measured with clicks
#   chorus-notches.png       the comb filter's notches sweeping: a signal of
#                            even lines through the chorus, as a spectrogram
# gnuplot draws the curves, sox the spectrogram and the click train. Then
# scripts/docs-sounds.sh renders the manuals' sound examples with the same
# build. Installs what is missing (as root).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
if ! command -v sox >/dev/null; then
  [ "$(id -u)" -eq 0 ] || { echo "sox missing; run as root: apt-get install -y sox" >&2; exit 1; }
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sox
fi

repo=$PWD
build=build/docs
cmake --preset x86-linux -B "$build" -DOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target drift chorus oxhost >/dev/null
oxhost=$repo/$build/bin/oxhost
chorus=$repo/$build/lib/chorus.so
drift=$repo/$build/lib/drift.so
img=$repo/docs/img
mkdir -p "$img"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

rate=44100
render() { "$oxhost" render "$@" >/dev/null; }

# The drift over a minute at full depth, a target every second and every ten.
for seconds in 1 10; do
  render "$drift" -o drift-$seconds.wav --seconds 60 --set "Analogue Drift Depth=10" --set Active=ON \
    --set "Analogue Drift Rate(s)=$seconds s" --csv drift-$seconds.csv
done
gnuplot <<EOF
set terminal pngcairo size 1000,440 font ',11'
set output '$img/drift-two-rates.png'
set datafile separator ','
set title 'Drift.Out over a minute, depth 10, Update Output Rate 4 (oxhost render, $rate Hz, blocks of 1024)'
set xlabel 'seconds'
set ylabel 'Drift.Out'
set grid
set key outside below
set xrange [0:60]
set yrange [-0.016:0.016]
plot 'drift-1.csv' using 2:3 with steps lw 1.5 title 'Analogue Drift Rate(s) = 1', \
     'drift-10.csv' using 2:3 with steps lw 2.5 title 'Analogue Drift Rate(s) = 10'
EOF

# The voices' delays: a click every 1024 samples (23 ms, longer than any
# delay here) through one voice at a time, wet only. With Spread 0 the voice
# reaches Out L unpanned; VoiceMix 0 keeps voice 1 only, VoiceMix 10 voice 2.
# Each click comes out as a pulse spread over two samples by the voice's
# interpolation; its centre of gravity less the click's time is the delay.
click_period=1024
awk -v rate=$rate -v period=$click_period 'BEGIN {
  print "; Sample Rate " rate; print "; Channels 1"
  for (i = 0; i < 6 * rate; i++) printf "%.8f %s\n", i / rate, (i % period == 0) ? "0.5" : "0"
}' >clicks.dat
sox -V1 clicks.dat -b 32 -e floating-point clicks.wav
for wave in Sine Triangle; do
  for voice in 1 2; do
    render "$chorus" -i clicks.wav -o voice.wav --set Wet=10 --set Dry=0 --set Spread=0 \
      --set VoiceMix=$(((voice - 1) * 10)) --set Mod1Wave=$wave --set Mod2Wave=$wave --csv voice.csv
    awk -v rate=$rate -v period=$click_period -f "$repo/scripts/click-delays.awk" voice.csv >voice$voice-$wave.dat
  done
done
gnuplot <<EOF
set terminal pngcairo size 1000,640 font ',11'
set output '$img/chorus-delay-sweeps.png'
set multiplot layout 2,1 title 'Delay of each voice at the default delays and rates (clicks through oxhost render, $rate Hz)'
set xlabel 'seconds'
set ylabel 'delay (ms)'
set grid
set xrange [0:6]
set yrange [4:15]
set key outside right
do for [wave in 'Sine Triangle'] {
  set title 'Mod1Wave = Mod2Wave = '.wave
  plot 'voice1-'.wave.'.dat' using 1:2 with linespoints pt 7 ps 0.4 title 'voice 1', \
       'voice2-'.wave.'.dat' using 1:2 with linespoints pt 7 ps 0.4 title 'voice 2'
}
unset multiplot
EOF

# The notches of the comb filter that a voice forms with the dry signal. The
# input holds every multiple of 5 Hz up to 1495 Hz at one level, each line at
# a phase of its own (a fixed pseudo-random sequence, the same in any awk):
# it repeats every 0.2 s, so each 0.2 s window of the spectrogram, without
# taper, sees the lines at their full and equal level, and any dark curve is
# the chorus's doing. Top the defaults, Out L; bottom voice 1 alone, as loud
# as the dry signal, where the notches are deepest.
line_step=5
awk -v rate=$rate -v step=$line_step -v top=1495 'BEGIN {
  two_pi = 2 * atan2(0, -1); lines = int(top / step); seed = 1
  for (k = 1; k <= lines; k++) { seed = (seed * 48271) % 2147483647; phase[k] = two_pi * seed / 2147483647 }
  print "; Sample Rate " rate; print "; Channels 1"
  for (i = 0; i < rate / step; i++) {
    sample = 0
    for (k = 1; k <= lines; k++) sample += cos(two_pi * k * step * i / rate + phase[k])
    printf "%.8f %.8f\n", i / rate, sample / lines
  }
}' >lines.dat
sox -V1 lines.dat -b 32 -e floating-point lines.wav gain -n -6 repeat $((6 * line_step - 1))
render "$chorus" -i lines.wav -o defaults.wav
render "$chorus" -i lines.wav -o voice1.wav --set VoiceMix=0 --set Spread=0 --set Wet=5 --set Dry=5
sox -V1 -M defaults.wav voice1.wav notches.wav remix 1 3
# The spectrogram's window is 2 × (y - 1) samples: one period of the input.
spectrogram_rate=3000
sox -V1 notches.wav -n rate $spectrogram_rate spectrogram -w Rectangular -x 640 \
  -y $((spectrogram_rate / line_step / 2 + 1)) -Z -30 -z 40 \
  -t "Even lines through the chorus: at its defaults, Out L (top); voice 1 alone, Wet = Dry (bottom)" \
  -o "$img/chorus-notches.png"

"$repo/scripts/docs-sounds.sh" "$repo/$build"

echo "Wrote:"
ls -1 "$img"/*.png "$repo"/docs/sounds/*.ogg | sed "s|^$repo/|  |"
