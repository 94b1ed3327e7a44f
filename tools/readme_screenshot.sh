#!/bin/sh
# The README's picture: the home page of quvar32 against the virtual mixer
# (--demo: a small band's names and mix, meters moving), written to
# docs/home.png. Runs in a network namespace of its own; nothing leaves
# loopback.
#   tools/readme_screenshot.sh [BUILD_DIR] [OUT.png]
set -eu
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/home.png}")
if [ -z "${QUVAR_IN_NETNS:-}" ]; then
    exec unshare -n env QUVAR_IN_NETNS=1 sh "$0" "$build" "$out"
fi
ip link set lo up
dir=$(mktemp -d)
"$build/tools/sim/quvar32-sim" --bind 127.0.0.1 --demo >/dev/null 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -rf "$dir"' EXIT
sleep 0.3
mkdir -p "$(dirname "$out")"
(cd "$dir" && QT_QPA_PLATFORM=offscreen "$build/bin/quvar32" --connect 127.0.0.1 \
    --screenshot "$out" --after 4000 >/dev/null 2>&1)
echo "$out"
