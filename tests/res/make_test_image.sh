#!/bin/sh
# Small FAT12 image for the file adapter tests: a font directory holding a text
# file, a name without a dot and a sub-directory named like a font before the
# font file itself, and a 100-byte data file.
set -eu
out=$1
tmp="$out.tmp"
MTOOLSRC=/dev/null
MTOOLS_SKIP_CHECK=1
export MTOOLSRC MTOOLS_SKIP_CHECK
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hundred=0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789
printf 'not a font\n' > "$work/notes.txt"
printf 'plain\n' > "$work/README"
printf '%s' "$hundred" > "$work/Face.TTF"
printf '%s' "$hundred" > "$work/hundred.bin"
rm -f "$tmp"
mformat -C -i "$tmp" -f 1440 -N 0 ::
mmd -i "$tmp" ::/FONT ::/DATA
mcopy -i "$tmp" "$work/notes.txt" ::/FONT/notes.txt
mcopy -i "$tmp" "$work/README" ::/FONT/README
mmd -i "$tmp" ::/FONT/dir.ttf
mcopy -i "$tmp" "$work/Face.TTF" ::/FONT/Face.TTF
mcopy -i "$tmp" "$work/hundred.bin" ::/DATA/hundred.bin
mv "$tmp" "$out"
