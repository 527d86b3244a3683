#!/usr/bin/env bash
# jalv runs the chorus and the drift as JACK clients on JACK's dummy backend,
# and jack_capture records what they play, in two takes written to FOLDER:
#   chorus-on.wav        the chorus at its defaults
#   chorus-bypassed.wav  after "set enabled 0" was typed to the chorus's jalv
# Each take has four channels, all recorded in the same JACK cycles: the
# chorus's two inputs (a sine from jack_simple_client on the left, the
# drift's output from a second jalv on the right) and its two outputs.
#
# Usage: jalv_on_jack.sh PERIOD FOLDER   (LV2_PATH names the bundle's folder)
#
# The script starts its own server under a name no other run uses and stops
# everything it started when it ends, whether it succeeded or not. Every wait
# is bounded, every JACK command too (a server whose graph is stuck would
# otherwise hold them for ever); a step that fails says which and the script
# exits non-zero. The server runs asynchronously, as users run it: in
# synchronous mode (-S) a client that misses one cycle on a busy machine
# stalls the whole graph.
set -euo pipefail

period=$1
folder=$2
rate=48000
take_seconds=1

export JACK_DEFAULT_SERVER="ox_jalv_$$_${period}"
export JACK_NO_START_SERVER=1  # a client never starts a server of its own

pids=()
jalv_pids=()
# Ends what the script started: the jalvs by closing their standard input, as
# a user would, then the rest one by one, the last started first, so that the
# server goes after its clients have left it.
stop() {
  local pid=$1
  kill "$pid" 2>/dev/null || true
  wait_for_exit "$pid"
}
wait_for_exit() {
  local pid=$1
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  exec 7>&- 8>&-
  local pid
  for pid in "${jalv_pids[@]}"; do wait_for_exit "$pid"; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
  rm -f "$folder/chorus.stdin" "$folder/drift.stdin"
  rm -f /dev/shm/jack_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
}
trap cleanup EXIT
trap "exit 143" TERM INT

fail() {
  echo "jalv_on_jack: $*" >&2
  for log in "$folder"/*.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# Waits until every named port exists, at most ten seconds.
wait_for_ports() {
  local ports
  for _ in $(seq 100); do
    ports=$(timeout 10 jack_lsp 2>/dev/null || true)
    local missing=0
    for port in "$@"; do grep -qx "$port" <<<"$ports" || missing=1; done
    [ $missing -eq 0 ] && return 0
    sleep 0.1
  done
  fail "ports never appeared: $*"
}

# Waits until a jalv has printed `text`, at most ten seconds.
wait_for_text() {
  local log=$1 text=$2
  for _ in $(seq 100); do
    grep -qF -- "$text" "$log" && return 0
    sleep 0.1
  done
  fail "$log never printed: $text"
}

take() {
  timeout 30 jack_capture --daemon --channels 4 --recording-time "$take_seconds" \
    --port sine:output1 --port drift:drift_out --port chorus:out_l --port chorus:out_r \
    "$folder/$1" >"$folder/capture.log" 2>&1 || fail "jack_capture failed for $1"
  [ -s "$folder/$1" ] || fail "jack_capture wrote no $1"
}

jackd --no-realtime -d dummy -r "$rate" -p "$period" >"$folder/jackd.log" 2>&1 &
pids+=($!)
jack_wait --wait --timeout 20 >/dev/null 2>&1 || fail "the JACK server did not start"

jack_simple_client sine >"$folder/sine.log" 2>&1 &
pids+=($!)

mkfifo "$folder/drift.stdin" "$folder/chorus.stdin"
stdbuf -oL jalv -x -n drift -c active=1 -c analogue_drift_depth=10 -c analogue_drift_rate_s=0 \
  urn:orvex:drift <"$folder/drift.stdin" >"$folder/drift.log" 2>&1 &
jalv_pids+=($!)
exec 7>"$folder/drift.stdin"
stdbuf -oL jalv -x -n chorus urn:orvex:chorus <"$folder/chorus.stdin" >"$folder/chorus.log" 2>&1 &
jalv_pids+=($!)
exec 8>"$folder/chorus.stdin"

wait_for_ports sine:output1 drift:drift_out chorus:in_l chorus:in_r chorus:out_l chorus:out_r
timeout 10 jack_connect sine:output1 chorus:in_l || fail "cannot connect the sine"
timeout 10 jack_connect drift:drift_out chorus:in_r || fail "cannot connect the drift"

take chorus-on.wav

echo "set enabled 0" >&8
wait_for_text "$folder/chorus.log" "enabled = 0.000000"
take chorus-bypassed.wav
