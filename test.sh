#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (warnings are
# errors), then the core libraries and their tests again under
# AddressSanitizer/UBSan in build-asan. Prints the time of each phase.
set -euo pipefail
cd "$(dirname "$0")"
. tools/build_env.sh
jobs="${JOBS:-2}"
trap phase_summary EXIT
quiet() { "$@" >/dev/null; }

phase "packages (tools/deps.sh test)" tools/deps.sh test
quvar_ccache_setup
phase "configure (build/)" \
  quiet cmake -S . -B build "${quvar_cmake_args[@]}" -DQUVAR_WITH_TESTS=ON -DQUVAR_WITH_BENCH=ON
phase "build everything (-j$jobs)" cmake --build build -j"$jobs"
phase "tests (build/)" ctest --test-dir build --output-on-failure -j1

# The sanitizer tree: another configuration of the core libraries (Debug,
# no fortify), not a second copy of the normal build.
phase "configure (build-asan/)" \
  quiet cmake -S . -B build-asan "${quvar_cmake_args[@]}" -DCMAKE_BUILD_TYPE=Debug -DQUVAR_WERROR=OFF \
  -DQUVAR_CORE_ONLY=ON -DQUVAR_HARDENING=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
phase "build core under ASan/UBSan (-j$jobs)" cmake --build build-asan -j"$jobs"
phase "tests under ASan/UBSan (build-asan/)" env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j1
