#!/bin/bash
# liblo's own tools against quvar32 --headless serve --osc connected to the
# virtual mixer: oscsend moves CH5's fader on the mixer, oscdump subscribed
# sees changes made by another OSC client and by the command line through
# the mixer, a query is answered, a time-tagged bundle runs at its time,
# broken packets and floods write nothing, TCP with SLIP and with length
# framing work, and the allow-list keeps others out. Runs in a network
# namespace of its own on loopback; exit 77 skips when one cannot be made.
# usage: osc_e2e_test.sh QUVAR32 QUVAR32_SIM OSC_PROBE
set -u
prog=$(realpath "$1") sim=$(realpath "$2") probe=$(realpath "$3")
if [ -z "${QUVAR_IN_NETNS:-}" ]; then
    unshare -n true 2>/dev/null || { echo "unshare -n not permitted"; exit 77; }
    exec unshare -n env QUVAR_IN_NETNS=1 bash "$0" "$@"
fi
for t in oscsend oscdump; do
    command -v "$t" >/dev/null || { echo "$t missing: tools/deps.sh installs liblo-tools"; exit 1; }
done
ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fails=0
check() {  # check NAME COMMAND...: passes when the command succeeds
    local name=$1; shift
    if "$@"; then echo "ok   $name"; else echo "FAIL $name"; fails=$((fails + 1)); fi
}
get() { "$prog" --headless --connect 127.0.0.1 --quiet get "$1" 2>/dev/null; }
wait_for() {  # wait_for FILE TEXT: up to 5 s
    for _ in $(seq 50); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}

"$sim" --bind 127.0.0.1 --demo >"$work/sim.log" 2>&1 &
pids+=($!)
sleep 0.3
(cd "$work" && exec "$prog" --headless --connect 127.0.0.1 --phones 8099 --osc 9000 \
    --osc-allow 127.0.0.1/32 serve) >"$work/serve.log" 2>&1 &
pids+=($!)
wait_for "$work/serve.log" "serving OSC" || { echo "serve did not start"; cat "$work/serve.log"; exit 1; }

# oscsend moves CH5's fader on the mixer; another client reads it there.
oscsend osc.udp://127.0.0.1:9000 /ch/5/fader/db f -12.5
sleep 0.3
check "oscsend moves the mixer's fader" bash -c "'$prog' --headless --connect 127.0.0.1 --quiet get ch5.fader | grep -q -- '-12.5'"

# A query is answered to the port it came from, in the form asked.
"$probe" 9000 query /ch/5/fader/db >"$work/q.txt"
check "query answered in dB" grep -q -- "^/ch/5/fader/db f -12.50" "$work/q.txt"
"$probe" 9000 query /ch/5/fader/raw >"$work/q.txt"
check "query answered raw" grep -q -- "^/ch/5/fader/raw i 1075" "$work/q.txt"

# oscdump subscribed on its own port sees what others change.
oscdump -L 9101 >"$work/dump.txt" 2>&1 &
pids+=($!)
sleep 0.2
oscsend osc.udp://127.0.0.1:9000 /subscribe i 9101
oscsend osc.udp://127.0.0.1:9000 /ch/15/fader/db f -21
check "subscriber sees another OSC client's change" wait_for "$work/dump.txt" "/ch/15/fader f"
# CH7 and CH8 are a stereo pair on the virtual mixer: both move.
oscsend osc.udp://127.0.0.1:9000 /ch/7/fader/db f -27
check "a linked pair moves together" wait_for "$work/dump.txt" "/ch/8/fader f"
check "... on the mixer" bash -c "'$prog' --headless --connect 127.0.0.1 --quiet get ch8.fader | grep -q -- '-27.0'"
"$prog" --headless --connect 127.0.0.1 --quiet set ch20.fader=-19 >/dev/null 2>&1
check "subscriber sees a change made through the mixer" wait_for "$work/dump.txt" "/ch/20/fader f"
oscsend osc.udp://127.0.0.1:9000 /ch/3/name s Vox
check "subscriber sees a name" wait_for "$work/dump.txt" '/ch/3/name s "Vox"'

# A bundle half a second ahead runs then, not before.
before=$(get ch10.fader)
"$probe" --wait 100 9000 bundle 600 /ch/10/fader/db f -10
check "bundle not run early" test "$(get ch10.fader)" = "$before"
sleep 0.8
check "bundle run at its time" bash -c "'$prog' --headless --connect 127.0.0.1 --quiet get ch10.fader | grep -q -- '-10.0'"

# Broken packets and wrong values: an error, nothing written.
before=$(get ch1.fader)
"$probe" 9000 garbage >"$work/g.txt"
check "broken packet answered with an error" grep -q "^/error s format" "$work/g.txt"
"$probe" 9000 send /ch/1/fader/db f 99 >"$work/g.txt"
check "out of range answered with an error" grep -q "^/error s range /ch/1/fader/db" "$work/g.txt"
"$probe" 9000 send /ch/1/fader/db s loud >"$work/g.txt"
check "wrong type answered with an error" grep -q "^/error s type" "$work/g.txt"
check "nothing written by bad input" test "$(get ch1.fader)" = "$before"

# A flood: the rate limit answers once, the server stays responsive.
"$probe" 9000 flood 3000 /ch/11/fader >"$work/f.txt"
check "flood cut with a rate error" grep -q "^/error s rate" "$work/f.txt"
check "still answering after a flood" grep -q "^/pong" "$work/f.txt"

# TCP: SLIP (OSC 1.1) and liblo's length framing (oscsend osc.tcp).
"$probe" 9000 tcp-query /ch/5/fader/db >"$work/t.txt"
check "TCP with SLIP answers a query" grep -q -- "^/ch/5/fader/db f -12.50" "$work/t.txt"
oscsend osc.tcp://127.0.0.1:9000 /ch/12/fader/db f -12
sleep 0.3
check "oscsend over TCP writes" bash -c "'$prog' --headless --connect 127.0.0.1 --quiet get ch12.fader | grep -q -- '-12.0'"

# The allow-list: 127.0.0.2 is not on it.
before=$(get ch13.fader)
"$probe" --from 127.0.0.2 --wait 300 9000 send /ch/13/fader/db f -13 >"$work/a.txt"
check "a client off the list gets no answer" test ! -s "$work/a.txt"
sleep 0.2
check "a client off the list writes nothing" test "$(get ch13.fader)" = "$before"

if [ $fails -ne 0 ]; then
    echo "--- serve log"; tail -20 "$work/serve.log"
    echo "--- oscdump"; tail -20 "$work/dump.txt"
    exit 1
fi
