#!/bin/sh
# Build the resource volume: a FAT12 image with the icons under RES/ and the
# TrueType font under FONT/, at the fixed geometry the program expects. A
# fallback font, when given, goes to FONT/EXTRA/ (the main font stays the
# only font file directly in FONT/).
#
# usage: build_image.sh RESOURCES_DIR OUTPUT_IMAGE [FALLBACK_FONT]
set -eu

res_dir=$1
out=$2
fallback=${3:-}
tmp="$out.tmp"

# No user mtools configuration may change the result.
MTOOLSRC=/dev/null
MTOOLS_SKIP_CHECK=1
export MTOOLSRC MTOOLS_SKIP_CHECK

rm -f "$tmp"
mformat -C -i "$tmp" -T 5119 -h 1 -s 5119 -c 2 -r 32 -L 8 -M 512 -R 1 -d 2 -m 0xF8 -N 0 ::
# mtools has no option for the OEM name.  The label stays "NO NAME    ", the
# FAT way of saying "no label" (eleven spaces would be repaired by fsck.fat).
printf 'MSDOS5.0' | dd of="$tmp" bs=1 seek=3 conv=notrunc status=none

upper() { printf '%s' "$1" | tr '[:lower:]' '[:upper:]'; }

mmd -i "$tmp" ::/RES ::/FONT

# Sub-directories of res/ in upper case, parents first.
(cd "$res_dir/res" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort) |
while IFS= read -r d; do
    mmd -i "$tmp" "::/RES/$(upper "$d")"
done

# Files keep their own names (mtools adds the long-name entries).
(cd "$res_dir/res" && find . -type f \( -name '*.png' -o -name '*.PNG' \) | sed 's|^\./||' | LC_ALL=C sort) |
while IFS= read -r f; do
    dir=$(dirname "$f")
    if [ "$dir" = "." ]; then target="::/RES/"; else target="::/RES/$(upper "$dir")/"; fi
    mcopy -i "$tmp" -m "$res_dir/res/$f" "$target$(basename "$f")"
done

font=$(cd "$res_dir/font" && find . -maxdepth 1 -type f \( -iname '*.ttf' \) | LC_ALL=C sort | head -n 1)
if [ -n "$font" ]; then
    mcopy -i "$tmp" -m "$res_dir/font/${font#./}" "::/FONT/${font#./}"
fi
if [ -n "$fallback" ]; then
    mmd -i "$tmp" ::/FONT/EXTRA
    mcopy -i "$tmp" -m "$fallback" "::/FONT/EXTRA/$(basename "$fallback")"
fi

mv "$tmp" "$out"
