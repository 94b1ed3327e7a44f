#!/bin/sh
# A manual page from its hand-written template and the program's own option
# tables: the line @OPTIONS@ becomes `PROGRAM --help-man`, @VERSION@ and
# @DATE@ the version and the date of the newest changelog entry.
# usage: make_man.sh TEMPLATE PROGRAM VERSION DATE OUTPUT
set -eu
template=$1 program=$2 version=$3 date=$4 out=$5
"$program" --help-man >"$out.options"
awk -v opts="$out.options" -v version="$version" -v date="$date" '
  $0 == "@OPTIONS@" { while ((getline line < opts) > 0) print line; next }
  { gsub(/@VERSION@/, version); gsub(/@DATE@/, date); print }' "$template" >"$out.tmp"
rm -f "$out.options"
mv "$out.tmp" "$out"
