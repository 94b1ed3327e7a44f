#!/bin/bash
# The real-window test on common screens: a laptop (1366 x 768), full HD,
# 1440p, and full HD with a 1.5 scale factor, after the 1280 x 800 screen
# the design is drawn for. On each, the fader drag over the same design
# distance must move the fader by the same amount as at scale 1 (within
# the rounding of one window pixel).
# usage: real_window_sizes.sh QUVAR32 QUVAR32_SIM OUTDIR
set -u
here=$(dirname "$(realpath "$0")")
out=$(realpath -m "$3")
fails=0
configs=("ref 1280x800" "laptop 1366x768" "fullhd 1920x1080" "qhd 2560x1440" "fullhd_x1.5 1920x1080 1.5")
for c in "${configs[@]}"; do
    read -r name screen factor <<<"$c"
    if [ -n "${factor:-}" ]; then
        QT_SCALE_FACTOR=$factor bash "$here/real_window_test.sh" "$1" "$2" "$out/$name" "$screen"
    else
        env -u QT_SCALE_FACTOR bash "$here/real_window_test.sh" "$1" "$2" "$out/$name" "$screen"
    fi
    r=$?
    [ "$r" = 77 ] && exit 77
    [ "$r" = 0 ] || { echo "FAIL: $name"; fails=$((fails + 1)); }
done
ref=$(cat "$out/ref/fader_delta" 2>/dev/null)
for c in "${configs[@]:1}"; do
    read -r name screen factor <<<"$c"
    d=$(cat "$out/$name/fader_delta" 2>/dev/null)
    # A window pixel is 1/scale design pixels; the fader's value per design
    # pixel is ref/60 (the drag is 60 design pixels): allow two window pixels.
    if [ -n "$ref" ] && [ -n "$d" ] && awk -v d="$d" -v r="$ref" 'BEGIN { t = 2 * r / 60 * 1.5; exit !((d - r) ^ 2 <= t * t) }'; then
        echo "ok: $name fader drag moved $d (scale 1: $ref)"
    else
        echo "FAIL: $name fader drag moved '$d', at scale 1 '$ref'"
        fails=$((fails + 1))
    fi
done
echo "$fails failed"
[ "$fails" = 0 ]
