#!/usr/bin/env bash
# cmake --install and the Debian package: builds the package with CPack,
# installs it into a scratch root with dpkg --root and checks where the files
# went, the dependencies dpkg-shlibdeps found, that lintian and appstreamcli
# find nothing to fix, the manual pages, the bash completion, and that the
# installed control surface connects to the installed virtual mixer.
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
       share/doc/quvar32/copyright share/doc/quvar32/changelog.gz)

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

# cmake --install into a prefix.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
expect_files "$scratch/prefix" ""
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
unexpected=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '/$' \
  $(printf -- '-e ^./usr/%s$ ' "${files[@]}") || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

# Debian's own checks: no error and no warning (informational tags are
# listed in the README).
lintian_out=$(lintian -I --fail-on none --tag-display-limit 0 "$deb" 2>/dev/null)
echo "${lintian_out:-lintian: no tags}"
if grep -E '^[EW]: ' <<<"$lintian_out"; then fail "lintian"; fi
if grep '^I: ' <<<"$lintian_out" | grep -v -e ' hardening-no-fortify-functions ' \
     -e ' spelling-error-in-binary unknow unknown ' -e ' spelling-error-in-binary nam name '; then
  fail "lintian: informational tag not explained in the README"
fi
[ "$(dpkg-deb -f "$deb" Maintainer)" = "QUVAR32 developers <quvar32@example.org>" ] || fail "maintainer"
changelog_version=$(zcat "$root/usr/share/doc/quvar32/changelog.gz" | sed -n '1s/^quvar32 (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] || fail "changelog version $changelog_version"

# AppStream: the metadata and the desktop entry it names.
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.example.quvar32.metainfo.xml" \
  || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" >/dev/null || fail "appstreamcli validate-tree"

# Manual pages: help2man's options section from --help, the hand-written
# description, and man reads them without complaint.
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
  for o in $("$root/usr/bin/$prog" --help | grep -o '^  -[-a-z0-9]*'); do
    grep -qe "$o" <<<"$text" || fail "man $prog lacks $o"
  done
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

echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $depends"
echo PASS
