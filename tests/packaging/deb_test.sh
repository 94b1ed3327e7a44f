#!/usr/bin/env bash
# cmake --install and the Debian package: builds the package with CPack,
# installs it into a scratch root with dpkg --root and checks where the files
# went, the dependencies dpkg-shlibdeps found, Debian's hardening
# (hardening-check), that lintian (-EvIL +pedantic: only the tags the README
# explains) and appstreamcli find nothing to fix, the manual pages (options
# from the programs' tables, every file the programs use), the bash
# completion, that the installed control surface connects to the installed
# virtual mixer, and the quvar32-serve service: its unit, configuration and
# command line, run against the virtual mixer.
set -euo pipefail
build=$1
src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Everything the package holds, below the prefix.
files=(bin/quvar32 bin/quvar32-sim
       share/applications/quvar32.desktop
       share/icons/hicolor/scalable/apps/quvar32.svg
       share/icons/hicolor/48x48/apps/quvar32.png
       share/icons/hicolor/128x128/apps/quvar32.png
       share/icons/hicolor/256x256/apps/quvar32.png
       share/metainfo/org.example.quvar32.metainfo.xml
       share/man/man1/quvar32.1.gz share/man/man1/quvar32-sim.1.gz
       share/bash-completion/completions/quvar32 share/bash-completion/completions/quvar32-sim
       share/doc/quvar32/copyright share/doc/quvar32/changelog.gz
       share/doc/quvar32/README.md.gz share/doc/quvar32/osc.md.gz share/doc/quvar32/phones.md.gz
       lib/systemd/system/quvar32-serve.service)

expect_files() {
  local root=$1 prefix=$2
  for f in "${files[@]}"; do
    [ -f "$root$prefix/$f" ] || fail "missing $prefix/$f under $root"
  done
  [ -x "$root$prefix/bin/quvar32" ] || fail "quvar32 is not executable"
  [ -x "$root$prefix/bin/quvar32-sim" ] || fail "quvar32-sim is not executable"
  grep -qx 'Categories=AudioVideo;Audio;Mixer;' "$root$prefix/share/applications/quvar32.desktop" \
    || fail "desktop categories"
  grep -qx 'Icon=quvar32' "$root$prefix/share/applications/quvar32.desktop" || fail "desktop icon"
}

# cmake --install into a prefix (the service's configuration in <prefix>/etc).
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
expect_files "$scratch/prefix" ""
[ -f "$scratch/prefix/etc/quvar32/serve.conf" ] || fail "missing etc/quvar32/serve.conf under the prefix"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$scratch/prefix/share/applications/quvar32.desktop"
fi

# The package.
(cd "$build" && cpack -G DEB -B "$scratch/pkg" >/dev/null)
deb=$(ls "$scratch"/pkg/quvar32_*_*.deb)
[ -f "$deb" ] || fail "no package"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libcjson1 libc6 libstdc++6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "section"

# Install into a scratch root; the dependencies live outside it.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null 2>&1 \
  || fail "dpkg --root install"
dpkg --root="$root" -L quvar32 | grep -qx /usr/bin/quvar32 || fail "dpkg does not list /usr/bin/quvar32"
expect_files "$root" /usr
[ -f "$root/etc/quvar32/serve.conf" ] || fail "missing /etc/quvar32/serve.conf"
unexpected=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '/$' -e '^./etc/quvar32/serve.conf$' \
  $(printf -- '-e ^./usr/%s$ ' "${files[@]}") || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"
dpkg-deb -I "$deb" conffiles | grep -qx /etc/quvar32/serve.conf || fail "serve.conf is not a conffile"

# Debian's hardening flags in both programs (stack protector, fortify,
# stack-clash and control-flow protection, PIE, relro, bind-now). Debian
# 12's C start files carry no control-flow (CET) marker, so no program
# linked there gets one, however it was compiled (a one-line C program
# built with -fcf-protection fails that check too): hardening-check runs
# without it, and the protection is checked in the code instead - the
# functions start with endbr64. hardening-check finds stack-clash probes
# only in the probing loop of very large frames; the compiler's record of
# its options in the build tree's programs shows both flags for every
# source.
declare -A built=([quvar32]="$build/bin/quvar32" [quvar32-sim]="$build/tools/sim/quvar32-sim")
if command -v hardening-check >/dev/null; then
  for prog in quvar32 quvar32-sim; do
    hardening-check --nocfprotection "$root/usr/bin/$prog" >"$scratch/hardening.out" 2>&1 \
      || { cat "$scratch/hardening.out"; fail "hardening-check $prog"; }
    cat "$scratch/hardening.out"
    if grep -E ': no' "$scratch/hardening.out" | grep -v '(ignored)$'; then fail "hardening-check $prog"; fi
    endbr=$(objdump -d --no-show-raw-insn "$root/usr/bin/$prog" | grep -c 'endbr64' || true)
    ((endbr > 100)) || fail "$prog: no control-flow protection (endbr64: $endbr)"
    producers=$(readelf -p .debug_str "${built[$prog]}" | grep -o 'GNU C.*' | sort -u)
    [ -n "$producers" ] || fail "$prog: no record of the compiler's options"
    while IFS= read -r p; do
      for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
        grep -q -- "$flag" <<<"$p" || fail "$prog: compiled without $flag: $p"
      done
    done <<<"$producers"
    echo "$prog: endbr64 $endbr; $(wc -l <<<"$producers") compiler option sets, all hardened"
  done
else
  fail "hardening-check missing (devscripts; tools/deps.sh test installs it)"
fi

# Debian's own checks, everything lintian can say (experimental, pedantic and
# informational tags too): nothing but the tags the README explains, each of
# which is listed there.
lintian_out=$(lintian -EvIL +pedantic --fail-on none --tag-display-limit 0 "$deb" 2>/dev/null | grep -v '^N: ')
echo "${lintian_out:-lintian: no tags}"
explained=(
  "spelling-error-in-binary unknow unknown [usr/bin/quvar32]"
  "spelling-error-in-binary nam name [usr/bin/quvar32]"
  "package-supports-alternative-init-but-no-init.d-script [usr/lib/systemd/system/quvar32-serve.service]"
)
while IFS= read -r line; do
  [ -n "$line" ] || continue
  tag=${line#*: quvar32*: }
  known=0
  for e in "${explained[@]}"; do [ "$tag" = "$e" ] && known=1; done
  ((known)) || fail "lintian: $line (not explained in the README)"
done <<<"$lintian_out"
for e in "${explained[@]}"; do
  grep -qF -- "\`${e%% *}" "$src/README.md" || fail "README does not explain lintian's ${e%% *}"
done
[ "$(dpkg-deb -f "$deb" Maintainer)" = "QUVAR32 developers <quvar32@example.org>" ] || fail "maintainer"
changelog_version=$(zcat "$root/usr/share/doc/quvar32/changelog.gz" | sed -n '1s/^quvar32 (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] || fail "changelog version $changelog_version"

# AppStream: the metadata and the desktop entry it names.
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.example.quvar32.metainfo.xml" \
  || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" >/dev/null || fail "appstreamcli validate-tree"

# Manual pages: the options from the programs' own tables (--help-man), the
# hand-written description, and man reads them without complaint.
for prog in quvar32 quvar32-sim; do
  page=$root/usr/share/man/man1/$prog.1.gz
  text=$(LC_ALL=C MANWIDTH=200 man --warnings -l "$page" 2>"$scratch/man.err" | col -b)
  [ ! -s "$scratch/man.err" ] || fail "man $prog: $(cat "$scratch/man.err")"
  grep -q "^NAME" <<<"$text" && grep -q "^DESCRIPTION" <<<"$text" || fail "man $prog sections"
  grep -q "quvar32-sim --demo &" <<<"$text" || fail "man $prog: hand-written example"
  # Every option the program's parser accepts is in its --help and its page.
  case $prog in
    quvar32) parser=("$src/ui/app/app.cpp" "$src/ui/app/cli/cli_args.cpp" "$src/ui/app/cli/cli_main.cpp") ;;
    quvar32-sim) parser=("$src/tools/sim/sim_main.cpp") ;;
  esac
  opts=$(grep -ho 'strcmp(\(a\|argv\[i\]\), "-[^"]*")' "${parser[@]}" | grep -o '"-[^"]*"' | tr -d '"' | sort -u)
  [ -n "$opts" ] || fail "no options found in ${parser[*]}"
  help=$("$root/usr/bin/$prog" --help)
  if [ $prog = quvar32 ]; then help+=$'\n'$("$root/usr/bin/$prog" --headless --help); fi
  for o in $opts; do
    grep -qE -e "^ *$o( |$)" <<<"$help" || fail "$prog --help lacks $o"
  done
  # Each option is an item of its own (not run into the one before), its
  # whole help text on its lines, as the program's table has it.
  src_page=$(zcat "$page")
  for o in $("$root/usr/bin/$prog" --help | grep -o '^  -[-a-z0-9]*'); do
    grep -qe "$o" <<<"$text" || fail "man $prog lacks $o"
    grep -qF -- "\\fB${o//-/\\-}\\fR" <<<"$src_page" || fail "man $prog: $o is not an item of its own"
  done
  # No blank lines (roff prints them as such).
  if grep -n '^$' <<<"$src_page"; then fail "man $prog: blank lines in the page source"; fi
done

# FILES names every file the program keeps (from the code that names them).
man_files=$(LC_ALL=C MANWIDTH=200 man -l "$root/usr/share/man/man1/quvar32.1.gz" 2>/dev/null | col -b |
  sed -n '/^FILES/,/^EXAMPLES/p')
code_files=$(grep -ho 'app_file_path("[^"]*"' "$src/ui/app/app.cpp" | cut -d'"' -f2)
code_files+=" $(grep -ho 'constexpr const char\* [A-Z_]*FILE = "[^"]*"' -r "$src/ui/app" | cut -d'"' -f2)"
code_files+=" preset.bin id_32ch.h autosave serve.conf"
for f in $code_files; do
  grep -qF "$f" <<<"$man_files" || fail "man quvar32: FILES lacks $f"
done

# Bash completion, as a shell with bash-completion loads it.
complete_line() {  # prints the candidates for the words given (the last one is completed)
  bash --norc -c '. /usr/share/bash-completion/bash_completion
    . "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/")"
    printf "%s\n" "${COMPREPLY[@]}"' sh "$@"
}
comp=$root/usr/share/bash-completion/completions
[ "$(complete_line "$comp/quvar32" quvar32 --conn)" = --connect ] || fail "completion --conn"
[ "$(complete_line "$comp/quvar32" quvar32 --page brief_f)" = brief_fader ] || fail "completion --page"
[ "$(complete_line "$comp/quvar32" quvar32 --headless diff)" = diff-scene ] || fail "completion headless"
[ "$(complete_line "$comp/quvar32-sim" quvar32-sim --de | sort | tr '\n' ' ')" = "--delay --demo " ] \
  || fail "completion quvar32-sim"
# Every page --page opens, and the parameter keys after get and set (listed by
# the installed program itself).
for p in phone_mixes network set_phones factory_mode set_sys edit_dca; do
  [ "$(complete_line "$comp/quvar32" quvar32 --page "$p")" = "$p" ] || fail "completion --page $p"
done
keys=$(PATH="$root/usr/bin:$PATH" complete_line "$comp/quvar32" quvar32 --headless --connect 10.0.0.1 get ch1.eq2.g)
[ "$keys" = ch1.eq2.gain ] || fail "completion get ch1.eq2.g: $keys"
keys=$(PATH="$root/usr/bin:$PATH" complete_line "$comp/quvar32" quvar32 --headless set ch1.fad)
[ "$keys" = ch1.fader= ] || fail "completion set ch1.fad: $keys"
keys=$(PATH="$root/usr/bin:$PATH" complete_line "$comp/quvar32" quvar32 --headless get ch1.fader ch2.fad)
[ "$keys" = ch2.fader ] || fail "completion of a second key: $keys"

# The installed program runs without a display.
version=$("$root/usr/bin/quvar32" --version)
[ "$version" = "quvar32 $(sed -n 's/^project(quvar32 VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" ] \
  || fail "version: $version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/quvar32" --headless names ch1.fader)" = \
  $'75\tch1.fader\tCH1 fader' ] || fail "headless names"
# The installed control surface against the installed virtual mixer, as the
# README shows it (own network namespace when permitted: only loopback).
run_pair() {
  local port=$1
  "$root/usr/bin/quvar32-sim" --port "$port" --demo >"$scratch/sim.out" 2>&1 &
  local sim=$!
  for _ in $(seq 50); do grep -q "^quvar32-sim: udp" "$scratch/sim.out" && break; sleep 0.1; done
  local r=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/quvar32" --headless --connect 127.0.0.1 --port "$port" \
    --quiet get ch1.fader >"$scratch/get.out" 2>&1 || r=$?
  kill "$sim"; wait "$sim" 2>/dev/null || true
  return $r
}
port=$((20000 + $$ % 20000))
if unshare -n true 2>/dev/null; then
  export -f run_pair; export root scratch
  unshare -n bash -c "ip link set lo up && run_pair $port" || fail "installed pair: $(cat "$scratch/get.out")"
else
  run_pair "$port" || fail "installed pair: $(cat "$scratch/get.out")"
fi
grep -q "ch1.fader" "$scratch/get.out" || fail "installed pair: $(cat "$scratch/get.out")"

# The quvar32-serve service: shipped disabled (no maintainer script enables
# it), its own user, its configuration file; systemd finds nothing wrong
# with the unit.
unit=$root/usr/lib/systemd/system/quvar32-serve.service
[ -z "$(dpkg-deb -I "$deb" | grep -E '^ +(postinst|prerm|postrm|preinst)')" ] || fail "maintainer scripts"
grep -qx 'DynamicUser=yes' "$unit" && grep -qx 'User=quvar32' "$unit" || fail "the service's own user"
grep -qx 'EnvironmentFile=/etc/quvar32/serve.conf' "$unit" || fail "the service's configuration"
if command -v systemd-analyze >/dev/null; then
  # The unit as installed, its program looked for in the scratch root.
  mkdir -p "$scratch/unit"
  sed "s|/usr/bin/quvar32|$root/usr/bin/quvar32|g" "$unit" >"$scratch/unit/quvar32-serve.service"
  systemd-analyze verify --man=no "$scratch/unit/quvar32-serve.service" >"$scratch/verify.out" 2>&1 \
    || { cat "$scratch/verify.out"; fail "systemd-analyze verify"; }
  if grep . "$scratch/verify.out"; then fail "systemd-analyze verify complains"; fi
fi
# The unit's own command line (ExecStart with the shipped serve.conf, the
# mixer's address set) against the installed virtual mixer: the phones' page
# answers, an OSC subscriber hears a change, SIGTERM ends it.
serve_check() {
  local state=$scratch/state
  mkdir -p "$state/lib" "$state/cache"
  "$root/usr/bin/quvar32-sim" --demo >"$scratch/sim.out" 2>&1 &
  local sim=$!
  for _ in $(seq 50); do grep -q "^quvar32-sim: udp" "$scratch/sim.out" && break; sleep 0.1; done
  local line
  line=$(sed -n 's/^ExecStart=//p' "$unit")
  # The configuration as an administrator writes it.
  sed -e 's/^MIXER=.*/MIXER=127.0.0.1/' -e 's/^SERVE_OPTIONS=.*/SERVE_OPTIONS="--phones 18080 --osc 19000"/' \
    "$root/etc/quvar32/serve.conf" >"$state/serve.conf"
  local cmd
  cmd=$(set -a; . "$state/serve.conf"; set +a
        line=${line//\$\{MIXER\}/$MIXER}; echo "${line//\$SERVE_OPTIONS/$SERVE_OPTIONS}")
  cmd=${cmd/\/usr\/bin\/quvar32/$root/usr/bin/quvar32}
  echo "serve: $cmd"
  (cd "$state" && exec env -u DISPLAY XDG_CONFIG_HOME="$state/lib" XDG_CACHE_HOME="$state/cache" $cmd) \
    >"$scratch/serve.out" 2>&1 &
  local serve=$!
  local page=""
  for _ in $(seq 100); do
    page=$( (exec 3<>/dev/tcp/127.0.0.1/18080 && printf 'GET / HTTP/1.0\r\n\r\n' >&3 && cat <&3) 2>/dev/null || true)
    [ -n "$page" ] && break
    sleep 0.1
  done
  local r=0
  grep -q '^HTTP/1.[01] 200' <<<"$page" && grep -qi '<html' <<<"$page" || { echo "no phones' page"; r=1; }
  if command -v oscdump >/dev/null; then
    oscdump -L 19101 >"$scratch/osc.out" 2>&1 &
    local dump=$!
    sleep 0.3
    oscsend osc.udp://127.0.0.1:19000 /subscribe i 19101
    sleep 0.3
    "$root/usr/bin/quvar32" --headless --connect 127.0.0.1 --quiet set ch1.fader=-20dB >/dev/null 2>&1 || r=1
    for _ in $(seq 30); do grep -q '/ch/1/fader' "$scratch/osc.out" && break; sleep 0.1; done
    grep -q '/ch/1/fader' "$scratch/osc.out" || { echo "no OSC feedback: $(cat "$scratch/osc.out")"; r=1; }
    kill "$dump"; wait "$dump" 2>/dev/null || true
  fi
  kill -TERM "$serve"
  wait "$serve" || { echo "serve ended with $? on SIGTERM"; r=1; }
  kill "$sim"; wait "$sim" 2>/dev/null || true
  [ $r -eq 0 ] || cat "$scratch/serve.out"
  return $r
}
if unshare -n true 2>/dev/null; then
  export -f serve_check; export root scratch unit
  unshare -n bash -c "ip link set lo up && serve_check" || fail "the service's command line"
else
  echo "serve: no network namespace here; the service's command line was not run"
fi

echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $depends"
echo PASS
