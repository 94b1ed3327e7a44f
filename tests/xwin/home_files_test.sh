#!/bin/bash
# Started from the desktop menu (working directory: the home folder, no
# nativecfg.ini there), the program keeps its files in ~/.config/quvar32 and
# ~/.cache/quvar32 and writes nothing else into the home folder; started in a
# folder that holds nativecfg.ini it keeps them there (portable use). A real
# window in Xvfb, closed as a window manager closes it, against the virtual
# mixer in a network namespace of its own (exit 77 skips without one).
# usage: home_files_test.sh QUVAR32 QUVAR32_SIM
set -u
prog=$(realpath "$1") sim=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
if [ -z "${QUVAR_IN_NETNS:-}" ]; then
    unshare -n true 2>/dev/null || { echo "unshare -n not permitted"; exit 77; }
    exec unshare -n env QUVAR_IN_NETNS=1 bash "$0" "$@"
fi
for t in Xvfb xdotool; do command -v "$t" >/dev/null || { echo "$t missing: tools/deps.sh installs it"; exit 1; }; done
ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
"$sim" --bind 127.0.0.1 --demo >"$work/sim.log" 2>&1 &
pids+=($!)
sleep 0.3

# Starts the program in $1 with HOME=$2, waits for its window, lets it run,
# closes the window and waits for the program to end.
run_and_close() {
    local dir=$1 home=$2
    (cd "$dir" && exec env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" "$prog" --connect 127.0.0.1) \
        >"$work/prog.log" 2>&1 &
    local pid=$!
    local wid
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^QUVAR32$' | head -n1)
    [ -n "$wid" ] || { fail "no window"; cat "$work/prog.log"; kill $pid; return; }
    sleep 2
    /usr/bin/python3 "$here/wm_close.py" "$wid" || fail "could not ask the window to close"
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then fail "still running after the close"; kill $pid; fi
    wait $pid || fail "exit code $? after the close"
}

# From the menu: the home folder is the working directory.
home=$work/home
mkdir -p "$home"
run_and_close "$home" "$home"
listing=$(cd "$home" && find . -mindepth 1 | sort | tr '\n' ' ')
echo "home folder after the run: $listing"
[ -f "$home/.config/quvar32/quvar32-window.ini" ] || fail "window geometry not in ~/.config/quvar32"
unexpected=$(cd "$home" && find . -mindepth 1 ! -path './.config' ! -path './.config/quvar32' \
    ! -path './.config/quvar32/*' ! -path './.cache' ! -path './.cache/quvar32' ! -path './.cache/quvar32/*')
[ -z "$unexpected" ] || fail "written into the home folder: $unexpected"
[ "$(stat -c %a "$home/.config/quvar32")" = 700 ] || fail "~/.config/quvar32 is not private"

# Portable: a folder with nativecfg.ini keeps everything there.
portable=$work/portable home2=$work/home2
mkdir -p "$portable" "$home2"
printf '[app]\nLANG=en\n' >"$portable/nativecfg.ini"
run_and_close "$portable" "$home2"
[ -f "$portable/quvar32-window.ini" ] || fail "portable: window geometry not beside nativecfg.ini"
[ -z "$(ls -A "$home2")" ] || fail "portable: written into the home folder: $(ls -A "$home2")"

[ $fails -eq 0 ] && echo PASS
exit $((fails > 0))
