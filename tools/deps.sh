#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libcjson-dev
      libgtest-dev libbenchmark-dev qt6-websockets-dev libqrencode-dev liblo-dev liblo-tools
      chromium chromium-driver python3-selenium mtools dosfstools fonttools fonts-symbola
      xvfb xauth xdotool imagemagick iproute2 util-linux
      dpkg-dev fakeroot file desktop-file-utils lintian help2man appstream bash-completion)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
