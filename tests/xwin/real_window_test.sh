#!/bin/bash
# The program in a real X server, used with real pointer events (xdotool):
# bank tab, a strip's M button, a fader drag, opening the editor from a
# strip's name, a long press on a send tile and the wheel over a value. Each
# effect is checked on the virtual mixer (read by a second client) and on
# the screen. Runs in a network namespace of its own with the virtual mixer
# on loopback; exit 77 skips when a namespace cannot be made.
# The screen is SCREEN (default 1280x800); the window shows the 1280 x 800
# design scaled to fit, so every design point is mapped to the window by the
# scale the window's geometry gives (QT_SCALE_FACTOR in the environment is
# passed on). The fader drag's change is written to OUTDIR/fader_delta.
# usage: real_window_test.sh QUVAR32 QUVAR32_SIM OUTDIR [SCREEN]
set -u
prog=$(realpath "$1") sim=$(realpath "$2") out=$(realpath -m "$3") screen=${4:-1280x800}
if [ -z "${QUVAR_IN_NETNS:-}" ]; then
    unshare -n true 2>/dev/null || { echo "unshare -n not permitted"; exit 77; }
    exec unshare -n env QUVAR_IN_NETNS=1 bash "$0" "$@"
fi
for t in Xvfb xdotool import convert; do
    command -v "$t" >/dev/null || { echo "$t missing: tools/deps.sh installs it"; exit 1; }
done
ip link set lo up
mkdir -p "$out"
work=$(mktemp -d)
# The program's settings and window geometry stay in this run's folder.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# X server on a free display number.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

"$sim" --bind 127.0.0.1 --demo >"$work/sim.log" 2>&1 &
pids+=($!)
sleep 0.3
(cd "$work" && exec "$prog" --connect 127.0.0.1) >"$work/prog.log" 2>&1 &
pids+=($!)
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^QUVAR32$' | head -n1)
[ -n "$wid" ] || { echo "no window"; cat "$work/prog.log"; exit 1; }

fails=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# The window fits the screen, at the largest size of the design's aspect.
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
win_w=$WIDTH win_h=$HEIGHT
scr_w=${screen%x*} scr_h=${screen#*x}
echo "screen $screen, window ${win_w}x$win_h at $X,$Y"
if ((X >= 0 && Y >= 0 && X + win_w <= scr_w && Y + win_h <= scr_h)); then pass "the window fits the screen"
else fail "the window ${win_w}x$win_h at $X,$Y leaves the $screen screen"; fi
# The design's aspect: one side fills the screen within a pixel or two of
# rounding (a scale factor rounds the window's size in its own pixels).
if ((scr_w - win_w <= 2 || scr_h - win_h <= 2)); then pass "the window is as large as the screen allows"
else fail "the window ${win_w}x$win_h is smaller than the $screen screen allows"; fi
# Design point to window pixel: the same uniform fit the window uses.
read -r SCALE OX OY < <(awk -v w="$win_w" -v h="$win_h" 'BEGIN {
    s = w / 1280; if (h / 800 < s) s = h / 800; printf "%.6f %.6f %.6f\n", s, (w - 1280 * s) / 2, (h - 800 * s) / 2 }')
echo "design scale $SCALE, origin $OX,$OY"
wx() { awk -v v="$1" -v s="$SCALE" -v o="$OX" 'BEGIN { printf "%d\n", o + v * s + 0.5 }'; }
wy() { awk -v v="$1" -v s="$SCALE" -v o="$OY" 'BEGIN { printf "%d\n", o + v * s + 0.5 }'; }
wl() { awk -v v="$1" -v s="$SCALE" 'BEGIN { v = int(v * s + 0.5); print (v < 1 ? 1 : v) }'; }

# A value as the mixer holds it, read by a second client.
mixer() { "$prog" --headless --connect 127.0.0.1 get "$1" 2>/dev/null | tail -n1; }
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
shot() { import -window "$wid" "$out/$1.png"; }
# Mean colour of a rectangle (design coordinates) of the last screenshot as "R G B" (0-255).
mean_rgb() {  # name x y w h
    convert "$out/$1.png" -crop "$(wl "$4")x$(wl "$5")+$(wx "$2")+$(wy "$3")" +repage -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
click() { xdotool mousemove --window "$wid" "$(wx "$1")" "$(wy "$2")" click 1; }
# Waits up to 10 s for a fresh screenshot whose rectangle matches a colour test.
# usage: wait_screen NAME X Y W H TEST, TEST an awk condition on r, g, b
wait_screen() {
    local name=$1 x=$2 y=$3 w=$4 h=$5 test=$6 rgb=""
    for _ in $(seq 50); do
        shot "$name"
        rgb=$(mean_rgb "$name" "$x" "$y" "$w" "$h")
        echo "$rgb" | awk "{r=\$1; g=\$2; b=\$3; exit !($test)}" && return 0
        sleep 0.2
    done
    echo "  $name: mean colour at $x,$y ${w}x$h is $rgb"
    return 1
}
BLUE='b > r + 60'
RED='r > g + 80 && r > b + 80'
ORANGE='r > 200 && g > 100 && g < 200 && b < 80'
number() { awk -F'\t' '{print $3}' <<<"$1"; }

# Layout of the 1280 x 800 design (home page, bank CH1-14; the editor of CH1).
TAB_CH1=(70 27) TAB_FADER=(776 27)
LINK_BOX=(1175 5 100 45)
CH1_M=(95 161) CH1_KNOB=(25 195) CH1_NAME=(88 80)
ED_FADER_TITLE=(170 72 120 20) ED_GAIN=(42 100) ED_GAIN_TITLE=(10 72 60 18)
ED_AUX1=(946 120) ED_AUX1_BADGE=(977 79 10 10)

# The link is up: the link box shows the green icon.
online=no
for _ in $(seq 50); do
    shot start
    lit=$(convert "$out/start.png" -crop "$(wl "${LINK_BOX[2]}")x$(wl "${LINK_BOX[3]}")+$(wx "${LINK_BOX[0]}")+$(wy "${LINK_BOX[1]}")" +repage \
          -fx 'g > 0.6 && r < 0.5 ? 1 : 0' -format '%[fx:int(1000*mean)]' info:)
    [ "$lit" -gt 20 ] && { online=yes; break; }
    sleep 0.2
done
[ $online = yes ] && pass "online" || fail "the window never went online"

# A bank tab: FADER opens the overview, CH1-14 goes back.
click "${TAB_FADER[@]}"
wait_screen fader_tab 710 6 130 40 "$BLUE" && pass "FADER tab opens" || fail "FADER tab did not open"
click "${TAB_CH1[@]}"
wait_screen ch1_tab 5 6 130 40 "$BLUE" && pass "CH1-14 tab opens" || fail "CH1-14 tab did not open"

# A strip's M button mutes the channel on the mixer and lights red.
on=$(number "$(mixer ch1.on)")
click "${CH1_M[@]}"
if [ "$on" = 1 ]; then want='^73.ch1.on.0' colour=$RED; else want='^73.ch1.on.1' colour='!('"$RED"')'; fi
v=$(wait_mixer ch1.on "$want") && pass "M reached the mixer ($v)" || fail "M: mixer has '$v'"
wait_screen mute 86 152 18 18 "$colour" && pass "M shows the mute" || fail "M does not show the mute"

# A fader drag moves the mixer's fader down.
before=$(number "$(mixer ch1.fader)")
kx=$(wx "${CH1_KNOB[0]}")
xdotool mousemove --window "$wid" "$kx" "$(wy "${CH1_KNOB[1]}")" mousedown 1 \
    mousemove --window "$wid" "$kx" "$(wy $((CH1_KNOB[1] + 30)))" \
    mousemove --window "$wid" "$kx" "$(wy $((CH1_KNOB[1] + 60)))" mouseup 1
after=$before
for _ in $(seq 50); do
    after=$(number "$(mixer ch1.fader)")
    [ "$after" -lt "$before" ] 2>/dev/null && break
    sleep 0.1
done
# Then until it settles: the drag's later positions may follow the first.
for _ in $(seq 10); do
    sleep 0.3
    v=$(number "$(mixer ch1.fader)")
    [ "$v" = "$after" ] && break
    after=$v
done
[ "$after" -lt "$before" ] 2>/dev/null && pass "fader drag $before -> $after" || fail "fader drag: $before -> $after"
echo $((before - after)) >"$out/fader_delta"

# The strip's name opens the editor on the channel, its fader's title lit.
click "${CH1_NAME[@]}"
wait_screen editor "${ED_FADER_TITLE[@]}" "$ORANGE" && pass "the name opens the editor" || fail "the editor did not open"

# A long press on the AUX1 send tile flips its pre-fader flag (bit 15) and shows "P".
send=$(number "$(mixer ch1.send.aux1)")
xdotool mousemove --window "$wid" "$(wx "${ED_AUX1[0]}")" "$(wy "${ED_AUX1[1]}")" mousedown 1
sleep 0.8
xdotool mouseup 1
want=$(( (send ^ 32768) ))
v=$(wait_mixer ch1.send.aux1 "^76.ch1.send.aux1.$want	") && pass "long press reached the mixer ($v)" \
    || fail "long press: mixer has '$v', wanted $want"
if (( want & 32768 )); then colour=$RED; else colour='!('"$RED"')'; fi
wait_screen prefader "${ED_AUX1_BADGE[@]}" "$colour" && pass "the tile shows the pre-fader flag" \
    || fail "the tile does not show the pre-fader flag"

# The wheel over the GAIN value (after a tap that picks it) steps it up, three notches.
gain=$(number "$(mixer ch1.gain)")
click "${ED_GAIN[@]}"
wait_screen gain_picked "${ED_GAIN_TITLE[@]}" "$ORANGE" && pass "GAIN picked" || fail "GAIN not picked"
xdotool mousemove --window "$wid" "$(wx "${ED_GAIN[0]}")" "$(wy "${ED_GAIN[1]}")" click --repeat 3 --delay 80 4
v=$(wait_mixer ch1.gain "^71.ch1.gain.$((gain + 3))	") && pass "wheel reached the mixer ($v)" \
    || fail "wheel: mixer has '$v', wanted $((gain + 3))"
shot final

echo "$fails failed"
[ "$fails" = 0 ]
