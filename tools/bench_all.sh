#!/bin/sh
# The five speed figures of quvar32, side by side for one or more build
# trees (say, before and after a change), in one run:
#   drag -> frame on the wire (median / worst of 100 drags)
#   CPU connected to the virtual mixer, home page, meters moving
#   full repaint of the 14-strip grid, and the repaint of one meter tick
#   process start -> first frame with --connect
#   full resync over TCP / over UDP
# Everything runs in private network namespaces on loopback.
#   tools/bench_all.sh BUILD_DIR [BUILD_DIR...]
set -eu
here=$(dirname "$(realpath "$0")")
[ $# -ge 1 ] || set -- build
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

figures() {  # build dir -> lines "key value"
    b=$(realpath "$1")
    out=$tmp/$(echo "$b" | tr / _)
    unshare -n sh -c "ip link set lo up; QT_QPA_PLATFORM=offscreen '$b/tests/pages/pages_e2e_tests' \
        --gtest_filter='*DragToWireLatency*'" >"$out.drag" 2>&1 || true
    sed -n 's/.*median \([0-9.]*\) ms, worst \([0-9.]*\) ms.*/drag \1 \/ \2 ms/p' "$out.drag"
    unshare -n sh -c "ip link set lo up; '$here/bench_pages.sh' '$b'" >"$out.cpu" 2>&1 || true
    sed -n 's/^quvar32 (home page, meters moving): \([0-9.]*\) %.*/cpu \1 %/p' "$out.cpu"
    "$b/ui/app/widgets/quvar_widget_bench" --benchmark_filter='StripGrid' --benchmark_format=csv \
        >"$out.paint" 2>/dev/null || true
    awk -F, 'function ms(v, u) { return u ~ /us/ ? v / 1000 : u ~ /ns/ ? v / 1e6 : v }
             /BM_StripGridFullRepaint/ { printf "repaint %.2f ms CPU\n", ms($4, $5) }
             /BM_StripGridMeterTick/ { printf "meter_tick %.3f ms CPU\n", ms($4, $5) }' "$out.paint"
    "$here/bench_startup.sh" "$b/bin/quvar32" 5 >"$out.start" 2>&1 || true
    sed -n 's/.*first frame \([0-9]*\) ms.*/\1/p' "$out.start" | sort -n |
        awk '{ v[NR] = $1 } END { if (NR) printf "startup %d ms (median of %d)\n", v[int((NR + 1) / 2)], NR }'
    unshare -n sh -c "ip link set lo up; '$b/bench/quvar_bench' --benchmark_filter='LinkFullResyncTcpVsUdp'" \
        >"$out.tcp" 2>&1 || true
    sed -n 's/^link full resync over TCP: \([0-9.]*\) ms; over UDP: \([0-9.]*\) ms; TCP \/ UDP \([0-9.]*\).*/tcp_udp \3 (\1 ms \/ \2 ms)/p' "$out.tcp"
}

for b in "$@"; do figures "$b" >"$tmp/fig.$(echo "$b" | tr / _)"; done
printf '%-12s' figure
for b in "$@"; do printf ' | %-28s' "$b"; done
printf '\n'
for key in drag cpu repaint meter_tick startup tcp_udp; do
    printf '%-12s' "$key"
    for b in "$@"; do
        v=$(sed -n "s/^$key //p" "$tmp/fig.$(echo "$b" | tr / _)" | head -1)
        printf ' | %-28s' "${v:-n/a}"
    done
    printf '\n'
done
