# Reads a signal in sox's text form (`sox in.wav -t dat -`) and writes, in the
# same form, a tone whose pitch follows it as octaves: 0 plays `pitch` Hz,
# 0.015 (the drift's reach at depth 10) plays 18 cents sharp. The tone is a
# sawtooth-like sum of six harmonics, peaking near 0.5.
#   awk -v rate=HZ -v pitch=HZ -f drift-tone.awk drift.dat >tone.dat
BEGIN { two_pi = 2 * atan2(0, -1) }
/^;/ { print; next }
{
  sample = 0
  for (harmonic = 1; harmonic <= 6; harmonic++) sample += sin(harmonic * phase) / harmonic
  printf "%s %.7f\n", $1, 0.3 * sample
  phase += two_pi * pitch * 2 ^ $2 / rate
  if (phase >= two_pi) phase -= two_pi
}
