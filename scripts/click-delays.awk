# Reads an oxhost --csv trace of a click train through one chorus voice and
# prints, for each click, when it came out (seconds) and how long the voice
# delayed it (ms): the centre of gravity of its interpolated pulse in Out L,
# less the time of the click. Clicks come every `period` samples, longer than
# any delay. A row's value holds from its sample up to the next row's.
#   awk -v rate=HZ -v period=SAMPLES -f click-delays.awk trace.csv
BEGIN { FS = "," }
NR > 2 { add(from, $1, value) }
NR > 1 { from = $1; value = $3 }
END { add(from, from + 1, value); flush() }

# Samples first..end-1 all hold v.
function add(first, end, v) {
  if (v == 0) { flush(); return }
  weight += v * (end - first)
  moment += v * (first + end - 1) * (end - first) / 2
}

function flush(   centre, click) {
  if (weight != 0) {
    centre = moment / weight
    click = int(centre / period) * period
    printf "%.6f %.4f\n", centre / rate, (centre - click) / rate * 1000
  }
  weight = 0
  moment = 0
}
