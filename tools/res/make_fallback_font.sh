#!/bin/sh
# The fallback font of the interface: Symbola (Debian package fonts-symbola)
# cut down to what the main font (WenQuanYi Micro Hei, Latin-1 and GB2312)
# lacks and names of songs, folders and channels often hold: Latin Extended,
# Greek, Cyrillic, arrows, miscellaneous symbols and dingbats, the musical
# symbols (U+1D100..), music and audio pictographs and the smileys.
# Runs at build time; the result goes to FONT/EXTRA/ of the resource volume.
#
# usage: make_fallback_font.sh SOURCE.ttf OUTPUT.ttf
set -eu
src=$1
out=$2
ranges="U+0100-024F,U+0370-03FF,U+0400-04FF,U+1E00-1EFF,U+2190-21FF,U+2600-27BF,U+1D100-1D1FF"
ranges="$ranges,U+1F399-1F39B,U+1F3A4-1F3BC,U+1F4BB-1F4C0,U+1F508-1F50A,U+1F600-1F64F"
# Same input, same bytes: the font's time stamps do not follow the clock.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1262304000}
export SOURCE_DATE_EPOCH
mkdir -p "$(dirname "$out")"
pyftsubset "$src" --output-file="$out.tmp" --unicodes="$ranges" --no-hinting \
    --notdef-outline --name-IDs='*' --layout-features='*'
# Symbols drawn without a width (to sit on a staff) get one, as text needs.
"$(dirname "$0")/space_fallback_glyphs.py" "$out.tmp"
mv "$out.tmp" "$out"
