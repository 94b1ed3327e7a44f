#!/usr/bin/env bash
# cmake --install and the Debian package: builds the package with CPack,
# installs it into a scratch root with dpkg --root and checks where the files
# went, the dependencies dpkg-shlibdeps found, and that the installed program runs.
set -euo pipefail
build=$1
src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

expect_files() {
  local root=$1 prefix=$2
  for f in "$prefix/bin/quvar32" "$prefix/share/applications/quvar32.desktop" \
           "$prefix/share/icons/hicolor/scalable/apps/quvar32.svg"; do
    [ -f "$root$f" ] || fail "missing $f under $root"
  done
  [ -x "$root$prefix/bin/quvar32" ] || fail "quvar32 is not executable"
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
  -e '^./usr/bin/quvar32$' -e '^./usr/share/applications/quvar32.desktop$' \
  -e '^./usr/share/icons/hicolor/scalable/apps/quvar32.svg$' || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

# The installed program runs without a display.
version=$("$root/usr/bin/quvar32" --version)
[ "$version" = "quvar32 $(sed -n 's/^project(quvar32 VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" ] \
  || fail "version: $version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/quvar32" --headless names ch1.fader)" = \
  $'75\tch1.fader\tCH1 fader' ] || fail "headless names"
echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $depends"
echo PASS
