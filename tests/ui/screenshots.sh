#!/bin/sh
# Start screen with the device list, in English, in Chinese and with the
# global bar. Runs in a network namespace of its own (discovery broadcasts)
# with the virtual mixer on loopback; exit 77 skips when that is not possible.
# usage: screenshots.sh QUVAR32 QUVAR32_SIM OUTDIR
set -u
prog=$(realpath "$1") sim=$(realpath "$2") out=$(realpath -m "$3")
if [ -z "${QUVAR_IN_NETNS:-}" ]; then
    unshare -n true 2>/dev/null || { echo "unshare -n not permitted"; exit 77; }
    command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 77; }
    exec unshare -n env QUVAR_IN_NETNS=1 sh "$0" "$@"
fi
ip link set lo up
mkdir -p "$out"
"$sim" --bind 127.0.0.255 --name unnamed >/dev/null 2>&1 &
simpid=$!
trap 'kill $simpid 2>/dev/null' EXIT
sleep 0.3
rc=0
shot() {  # name lang extra-args...
    name=$1 lang=$2
    shift 2
    dir=$(mktemp -d)
    printf '[app]\nLANG=%s\n' "$lang" > "$dir/nativecfg.ini"
    (cd "$dir" && xvfb-run -a -s "-screen 0 1920x1080x24" "$prog" --screenshot "$out/$name.png" --after 2000 "$@") \
        >/dev/null 2>&1 || rc=1
    rm -rf "$dir"
    # The window's client area is 1280 x 800.
    size=$(/usr/bin/python3 -c "import struct,sys;d=open(sys.argv[1],'rb').read(24);print(struct.unpack('>II',d[16:24]))" "$out/$name.png" 2>/dev/null)
    [ "$size" = "(1280, 800)" ] || { echo "$name: size $size"; rc=1; }
    echo "$out/$name.png"
}
shot start_en en
shot start_zh_cn zh-cn
shot start_gbar en -gbar 1
exit $rc
