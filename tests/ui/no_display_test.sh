#!/bin/bash
# quvar32 without a display: one line that names --headless and
# --screenshot, and exit code 1, instead of Qt's abort (exit 134). Nothing is
# sent anywhere: the program stops before its link starts.
# usage: no_display_test.sh QUVAR32
set -u
prog=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

check() {  # name, then the environment changes
    local name=$1
    shift
    local r=0
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" "$@" \
        "$prog" --connect 127.0.0.1) >"$work/out" 2>"$work/err" || r=$?
    echo "$name: exit $r: $(cat "$work/err")"
    [ $r -eq 1 ] || fail "$name: exit code $r, not 1"
    grep -q -- '--headless' "$work/err" && grep -q -- '--screenshot' "$work/err" \
        || fail "$name: the message does not name --headless and --screenshot"
    # One line, Qt's own words about the display inside it.
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^quvar32: ' "$work/err" || fail "$name: not one line"
    [ ! -s "$work/out" ] || fail "$name: wrote to standard output: $(cat "$work/out")"
}

check "no DISPLAY"
# A display that is set but has no server behind it (a stale DISPLAY).
check "unreachable DISPLAY" DISPLAY=:9987
# Without a display, what does not need one still works.
env -u DISPLAY -u WAYLAND_DISPLAY "$prog" --version >/dev/null || fail "--version without a display"
env -u DISPLAY -u WAYLAND_DISPLAY "$prog" --headless names ch1.fader | grep -q ch1.fader \
    || fail "--headless without a display"
# Nothing was left in the home folder or the working directory.
left=$(cd "$work" && find . -mindepth 1 ! -name out ! -name err)
[ -z "$left" ] || fail "files left: $left"
[ $fails -eq 0 ] && echo PASS
exit $((fails > 0))
