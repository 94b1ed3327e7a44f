#!/bin/sh
# Start-up figures of quvar32: process start to the first frame drawn (ms)
# and resident memory once started. Runs in a network namespace of its own
# with --connect 127.0.0.1, so nothing leaves loopback.
# usage: tools/bench_startup.sh [path/to/quvar32] [runs]
set -eu
prog=$(realpath "${1:-build/bin/quvar32}")
runs=${2:-5}
if [ -z "${QUVAR_IN_NETNS:-}" ]; then
    exec unshare -n env QUVAR_IN_NETNS=1 sh "$0" "$prog" "$runs"
fi
ip link set lo up
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
i=0
while [ $i -lt "$runs" ]; do
    start=$(date +%s%N)
    out=$(cd "$dir" && QUVAR_STARTUP_REPORT=1 "$prog" -platform offscreen --connect 127.0.0.1 \
          --screenshot "$dir/s.png" --after 500 2>/dev/null)
    ff=$(echo "$out" | sed -n 's/.*first_frame_realtime_us=\([0-9]*\).*/\1/p')
    rss=$(echo "$out" | sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p')
    echo "startup run $i: first frame $(( (ff - start / 1000) / 1000 )) ms, rss ${rss} kB"
    i=$((i + 1))
done
