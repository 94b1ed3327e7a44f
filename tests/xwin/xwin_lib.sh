# Shared part of the real-window tests (sourced): an X server, the virtual
# mixer and the program in a network namespace of their own, and helpers
# that act and look in design coordinates (the 1280 x 800 design is shown
# scaled to fit the window, so every design point is mapped by the scale the
# window's geometry gives).
# Before sourcing: prog, sim, out (absolute paths) and screen (WxH).
# xwin_start [SIM OPTIONS...] starts everything; the program runs in $work
# (a settings file may be put there first with xwin_settings).

for t in Xvfb xdotool import convert; do
    command -v "$t" >/dev/null || { echo "$t missing: tools/deps.sh installs it"; exit 1; }
done
ip link set lo up
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fails=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# X server on a free display number.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

xwin_settings() { printf '[app]\nLANG=%s\n' "$1" >"$work/nativecfg.ini"; }

xwin_start() {
    "$sim" --bind 127.0.0.1 "$@" >"$work/sim.log" 2>&1 &
    pids+=($!)
    sleep 0.3
    (cd "$work" && exec "$prog" --connect 127.0.0.1) >"$work/prog.log" 2>&1 &
    pids+=($!)
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^QUVAR32$' | head -n1)
    [ -n "$wid" ] || { echo "no window"; cat "$work/prog.log"; exit 1; }
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    win_w=$WIDTH win_h=$HEIGHT
    read -r SCALE OX OY < <(awk -v w="$win_w" -v h="$win_h" 'BEGIN {
        s = w / 1280; if (h / 800 < s) s = h / 800; printf "%.6f %.6f %.6f\n", s, (w - 1280 * s) / 2, (h - 800 * s) / 2 }')
    echo "screen $screen, window ${win_w}x$win_h, design scale $SCALE"
}

wx() { awk -v v="$1" -v s="$SCALE" -v o="$OX" 'BEGIN { printf "%d\n", o + v * s + 0.5 }'; }
wy() { awk -v v="$1" -v s="$SCALE" -v o="$OY" 'BEGIN { printf "%d\n", o + v * s + 0.5 }'; }
wl() { awk -v v="$1" -v s="$SCALE" 'BEGIN { v = int(v * s + 0.5); print (v < 1 ? 1 : v) }'; }
click() { xdotool mousemove --window "$wid" "$(wx "$1")" "$(wy "$2")" click 1; }
# Typed on the keyboard, as a user types, then Return.
type_in() { xdotool type --delay 40 "$1"; xdotool key Return; }
shot() { import -window "$wid" "$out/$1.png"; }
# A value as the mixer holds it, read by a second client.
mixer() { "$prog" --headless --connect 127.0.0.1 get "$1" 2>/dev/null | tail -n1; }
number() { awk -F'\t' '{print $3}' <<<"$1"; }
# Waits up to 5 s for the mixer's value of $1 to match the pattern $2.
wait_mixer() {
    local v=""
    for _ in $(seq 50); do
        v=$(mixer "$1")
        [[ "$v" =~ $2 ]] && { echo "$v"; return 0; }
        sleep 0.1
    done
    echo "$v"
    return 1
}
# Share (per mille) of the pixels of a rectangle (design coordinates) of the
# last screenshot NAME that pass an fx test on r, g, b (0..1).
share() {  # name x y w h fx
    convert "$out/$1.png" -crop "$(wl "$4")x$(wl "$5")+$(wx "$2")+$(wy "$3")" +repage \
        -fx "$6 ? 1 : 0" -format '%[fx:int(1000*mean)]' info:
}
# Waits up to 5 s for a fresh screenshot whose rectangle has at least MIN per
# mille of pixels passing the test.
wait_share() {  # name x y w h fx min
    local s=0
    for _ in $(seq 25); do
        shot "$1"
        s=$(share "$1" "$2" "$3" "$4" "$5" "$6")
        [ "$s" -ge "$7" ] && return 0
        sleep 0.2
    done
    echo "  $1: $s per mille at $2,$3 ${4}x$5 pass '$6'"
    return 1
}
RED_FX='r > 0.7 && g < 0.3 && b < 0.3'
GREEN_FX='g > 0.6 && r < 0.4 && b < 0.4'
