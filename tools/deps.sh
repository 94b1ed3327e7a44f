#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing, and
# says which.
#   tools/deps.sh run    building and running quvar32 and quvar32-sim
#   tools/deps.sh test   the above, and everything the tests and the package need
#   tools/deps.sh list run|test   print the set, install nothing
set -euo pipefail

# Building and running the two programs; ccache spares recompiling what did
# not change (both ./run.sh and ./test.sh use it), lld links faster than ld.
run_pkgs=(cmake ninja-build g++ pkg-config ccache lld
          qt6-base-dev qt6-websockets-dev libcjson-dev libqrencode-dev liblo-dev
          mtools fonttools fonts-symbola)
# The tests, benchmarks, screenshots, the package and its checks.
test_only_pkgs=(libgtest-dev libbenchmark-dev qt6-svg-dev
                liblo-tools dosfstools xvfb xauth xdotool imagemagick iproute2 util-linux
                chromium chromium-driver python3-selenium
                librtmidi-dev jackd2 python3-rtmidi
                dpkg-dev fakeroot file desktop-file-utils lintian appstream bash-completion
                man-db systemd)
# hardening-check; devscripts' long list of recommendations is not needed.
test_norec_pkgs=(devscripts)

set_name=${1:-test}
case $set_name in
  run) pkgs=("${run_pkgs[@]}") norec=() ;;
  test) pkgs=("${run_pkgs[@]}" "${test_only_pkgs[@]}") norec=("${test_norec_pkgs[@]}") ;;
  list)
    case ${2:-} in
      run) printf '%s\n' "${run_pkgs[@]}" ;;
      test) printf '%s\n' "${run_pkgs[@]}" "${test_only_pkgs[@]}" "${test_norec_pkgs[@]}" ;;
      *) echo "usage: $0 list run|test" >&2; exit 2 ;;
    esac
    exit 0 ;;
  *) echo "usage: $0 run|test|list run|test" >&2; exit 2 ;;
esac

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${pkgs[@]}")
mapfile -t missing_norec < <(missing_of "${norec[@]}")
if ((${#missing[@]} + ${#missing_norec[@]} == 0)); then
  echo "deps ($set_name): all $((${#pkgs[@]} + ${#norec[@]})) packages present"
  exit 0
fi
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "deps ($set_name): installing ${missing[*]} ${missing_norec[*]}"
$SUDO apt-get update -qq
export DEBIAN_FRONTEND=noninteractive
if ((${#missing[@]})); then
  $SUDO apt-get install -y -q "${missing[@]}" | grep -E '^(Setting up|E:)' || true
fi
if ((${#missing_norec[@]})); then
  $SUDO apt-get install -y -q --no-install-recommends "${missing_norec[@]}" | grep -E '^(Setting up|E:)' || true
fi
mapfile -t still < <(missing_of "${pkgs[@]}" "${norec[@]}")
if ((${#still[@]})); then
  echo "deps ($set_name): could not install ${still[*]}" >&2
  exit 1
fi
