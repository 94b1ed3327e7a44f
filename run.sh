#!/usr/bin/env bash
# Builds the two programs and runs the control surface against the virtual
# mixer on 127.0.0.1.
#   ./run.sh [OPTIONS]            virtual mixer + quvar32 --connect 127.0.0.1 OPTIONS
#   ./run.sh --device [OPTIONS]   quvar32 OPTIONS alone, for a real mixer
#                                 (the device list, or --connect ADDRESS)
# OPTIONS are quvar32's own (quvar32 --help). Without a display the window is
# not opened: a picture of it is written to build/quvar32.png instead.
set -euo pipefail
cd "$(dirname "$0")"
. tools/build_env.sh

device=0
if [ "${1:-}" = "--device" ]; then
  device=1
  shift
fi

phase "packages (tools/deps.sh run)" tools/deps.sh run
quvar_ccache_setup
configure() {
  if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build >/dev/null
  else
    # A new tree without the tests: they need packages ./test.sh installs.
    cmake -S . -B build "${quvar_cmake_args[@]}" -DQUVAR_WITH_TESTS=OFF -DQUVAR_WITH_BENCH=OFF >/dev/null
  fi
}
phase "configure (build/)" configure
phase "build quvar32 and quvar32-sim (-j${JOBS:-2})" \
  cmake --build build -j"${JOBS:-2}" --target quvar32 quvar32-sim
phase_summary
bin=build/bin

if ((device)); then
  echo "Starting quvar32 $*"
  exec "$bin/quvar32" "$@"
fi

echo "Starting the virtual mixer (quvar32-sim --demo) on 127.0.0.1:8086"
build/tools/sim/quvar32-sim --bind 127.0.0.1 --demo >build/quvar32-sim.log 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q "^quvar32-sim: udp" build/quvar32-sim.log && break; sleep 0.1; done
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: writing a picture of the window to build/quvar32.png instead of opening it."
  "$bin/quvar32" -platform offscreen --connect 127.0.0.1 --screenshot build/quvar32.png --after 3000 "$@"
  echo "Picture written: $(pwd)/build/quvar32.png; the virtual mixer stops now."
else
  echo "Starting quvar32 --connect 127.0.0.1 $*"
  "$bin/quvar32" --connect 127.0.0.1 "$@"
fi
