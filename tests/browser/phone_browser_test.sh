#!/bin/bash
# The phones' page in a real browser (headless Chromium with a phone's
# viewport and touch input) against the program connected to the virtual
# mixer: choose AUX3, enter its PIN, drag CH5's send with a touch gesture,
# and check the mixer; a second client's change moves the phone's fader; a
# dropped link shows on the page. Runs in a network namespace of its own
# with everything on loopback; exit 77 skips when a namespace cannot be made.
# usage: phone_browser_test.sh QUVAR32 QUVAR32_SIM OUTDIR
set -u
prog=$(realpath "$1") sim=$(realpath "$2") out=$(realpath -m "$3")
here=$(dirname "$(realpath "$0")")
if [ -z "${QUVAR_IN_NETNS:-}" ]; then
    unshare -n true 2>/dev/null || { echo "unshare -n not permitted"; exit 77; }
    exec unshare -n env QUVAR_IN_NETNS=1 bash "$0" "$@"
fi
py=/usr/bin/python3  # Debian's, where python3-selenium lives
for t in chromium chromedriver $py; do
    command -v "$t" >/dev/null || { echo "$t missing: tools/deps.sh installs it"; exit 1; }
done
$py -c "import selenium" 2>/dev/null || { echo "python3-selenium missing: tools/deps.sh installs it"; exit 1; }
ip link set lo up
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

"$sim" --bind 127.0.0.1 --demo >"$work/sim.log" 2>&1 &
sim_pid=$!
pids+=($sim_pid)
sleep 0.3
# AUX3 open to phones with PIN 2580 (salted hash, made the program's way).
$py "$here/phone_browser.py" make-settings "$work/phones.cfg" 3 2580
printf '[app]\n' >"$work/nativecfg.ini"  # portable use: phones.cfg is read here
(cd "$work" && exec "$prog" -platform offscreen --connect 127.0.0.1 --phones 8099) >"$work/prog.log" 2>&1 &
pids+=($!)

get() { "$prog" --headless --connect 127.0.0.1 --quiet get "$1" 2>/dev/null; }
set_value() { "$prog" --headless --connect 127.0.0.1 --quiet set "$1" >/dev/null 2>&1; }

HOME="$work" $py "$here/phone_browser.py" run http://127.0.0.1:8099/ "$out" "$prog" "$sim_pid"
rc=$?
[ $rc -ne 0 ] && { echo "--- program log"; tail -20 "$work/prog.log"; }
exit $rc
