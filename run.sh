#!/usr/bin/env bash
# Builds the program and runs it against the virtual mixer on 127.0.0.1.
#   ./run.sh            virtual mixer + program connected to it
#   ./run.sh --device   the program alone, for a real mixer on the network
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}"
bin=build/bin

if [ "${1:-}" = "--device" ]; then
  exec "$bin/quvar32"
fi

build/tools/sim/quvar32-sim --bind 127.0.0.1 --demo &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 0.3
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: writing a screenshot to quvar32.png instead of opening a window."
  "$bin/quvar32" -platform offscreen --connect 127.0.0.1 --screenshot quvar32.png --after 3000
  echo "Screenshot written: $(pwd)/quvar32.png"
else
  "$bin/quvar32" --connect 127.0.0.1
fi
