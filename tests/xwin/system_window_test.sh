#!/bin/bash
# The lock screen and the network page in a real X server, used with real
# pointer and keyboard events (xdotool), in English or Chinese:
# - SYSTEM > LOCK with the mixer's password typed on the keyboard locks the
#   mixer; the password typed into the lock screen's box unlocks it, and
#   nothing else takes keys meanwhile;
# - NETWORK: a short AP password shows the red popup, a gateway that is not
#   an address names the field in a red message, and LAN OK shows the green
#   "Configuration saved!" when the mixer answers.
# Runs in a network namespace of its own with the virtual mixer on loopback;
# exit 77 skips when a namespace cannot be made.
# usage: system_window_test.sh QUVAR32 QUVAR32_SIM OUTDIR [SCREEN] [LANG]
set -u
prog=$(realpath "$1") sim=$(realpath "$2") out=$(realpath -m "$3") screen=${4:-1366x768} lang=${5:-en}
if [ -z "${QUVAR_IN_NETNS:-}" ]; then
    unshare -n true 2>/dev/null || { echo "unshare -n not permitted"; exit 77; }
    exec unshare -n env QUVAR_IN_NETNS=1 bash "$0" "$@"
fi
. "$(dirname "$(realpath "$0")")/xwin_lib.sh"
xwin_settings "$lang"
xwin_start --demo --password gig123

# Layout of the 1280 x 800 design.
TAB_SYSTEM=(975 27) SYS_CLOSE=(1251 80)
MENU_NETWORK=(424 148) MENU_LOCK=(1032 148) LOCK_LOCK=(727 161)
LOCK_FIELD=(733 387) LOCK_BUTTON=(522 454) UNLOCK_BUTTON=(589 454)
NET_GOT_IT=(763 369) NET_AP_KEY=(1139 291) NET_AP_OK=(1189 413) NET_GATEWAY=(621 337) NET_LAN_OK=(671 441)
MIDDLE=(340 330 600 140)  # where popups and messages show

sleep 1
click "${TAB_SYSTEM[@]}"
sleep 0.5
click "${MENU_LOCK[@]}"
sleep 0.5
click "${LOCK_LOCK[@]}"
sleep 0.5
shot lock_screen
click "${LOCK_FIELD[@]}"
sleep 0.3
type_in gig123
click "${LOCK_BUTTON[@]}"
v=$(wait_mixer lock '^5092.lock.1') && pass "locked with the typed password ($v)" || fail "lock: mixer has '$v'"
sleep 0.5
shot locked
# Nothing but the box takes keys: undo does nothing under the lock.
xdotool key ctrl+z
click "${LOCK_FIELD[@]}"
sleep 0.3
xdotool type --delay 40 gig123
shot typing_unlock
xdotool key Return
click "${UNLOCK_BUTTON[@]}"
v=$(wait_mixer lock '^5092.lock.0') && pass "unlocked with the typed password ($v)" || fail "unlock: mixer has '$v'"
sleep 0.5
shot unlocked

click "${SYS_CLOSE[@]}"
sleep 0.5
click "${MENU_NETWORK[@]}"
sleep 0.7
shot network_warning
click "${NET_GOT_IT[@]}"
sleep 0.5
click "${NET_AP_KEY[@]}"
sleep 0.3
type_in short
click "${NET_AP_OK[@]}"
wait_share ap_short "${MIDDLE[@]}" "$RED_FX" 5 && pass "a short AP password shows the red popup" \
    || fail "no popup for a short AP password"
sleep 2.5
click "${NET_GATEWAY[@]}"
sleep 0.3
type_in 300.1.1
wait_share gateway_refused "${MIDDLE[@]}" "$RED_FX" 5 && pass "a gateway that is not an address is named" \
    || fail "no message for a refused gateway"
sleep 3.5
click "${NET_LAN_OK[@]}"
wait_share lan_saved "${MIDDLE[@]}" "$GREEN_FX" 5 && pass "LAN OK shows \"Configuration saved!\"" \
    || fail "no \"Configuration saved!\" after LAN OK"

echo "$fails failed"
[ "$fails" = 0 ]
