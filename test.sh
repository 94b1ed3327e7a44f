#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the core
# libraries and their tests again under AddressSanitizer/UBSan. The normal
# build treats compiler warnings (-Wall -Wextra) as errors.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
jobs="${JOBS:-2}"
# A compiler cache, when the machine has one, spares rebuilding unchanged files.
cache=()
if command -v ccache >/dev/null; then
  cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUVAR_WERROR=ON "${cache[@]}" >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j1

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUVAR_CORE_ONLY=ON "${cache[@]}" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j1
