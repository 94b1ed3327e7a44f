#!/bin/sh
# CPU use of quvar32 connected to the virtual mixer on 127.0.0.1 with meters
# moving: percent of one core over 10 s, from /proc.
#   tools/bench_pages.sh [BUILD_DIR]
# Both processes stop by themselves; nothing leaves the loopback interface.
set -eu
build=${1:-build}
sim=$build/tools/sim/quvar32-sim
prog=$build/bin/quvar32
port=$(( 20000 + $$ % 20000 ))
"$sim" --bind 127.0.0.1 --port "$port" >/dev/null 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true' EXIT
sleep 0.3
QT_QPA_PLATFORM=offscreen "$prog" --connect 127.0.0.1 --port "$port" >/dev/null 2>&1 &
pid=$!
sleep 3   # start-up and sync
# A second client brings every input, FX and bus fader to 0 dB so that the
# meters show signal.
poke() { "$sim" --port "$port" --poke "$1=1200" >/dev/null 2>&1 || true; }
for i in $(seq 0 33); do poke $((75 + 72 * i)); done
for i in $(seq 0 17); do poke $((2856 + 109 * i)); done
for i in $(seq 0 3); do poke $((4821 + 22 * i)); done
sleep 2
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks "$pid"); s0=$(ticks "$sim_pid")
sleep 10
t1=$(ticks "$pid"); s1=$(ticks "$sim_pid")
awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN { printf "quvar32 (home page, meters moving): %.1f %% of one core over 10 s\n", (b - a) * 100 / hz / 10 }'
awk -v a="$s0" -v b="$s1" -v hz="$hz" 'BEGIN { printf "virtual mixer: %.1f %% of one core over 10 s\n", (b - a) * 100 / hz / 10 }'
