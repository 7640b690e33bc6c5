#!/usr/bin/env bash
# Runs every test: the release build's whole suite (the desktop tests among
# them, each program inside a headless desktop of its own that
# scripts/desktop/run.sh starts and stops), the native suites again
# under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=2

# handrel's layering: which folder may include which.
bash scripts/check-includes.sh

cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j$jobs
ctest --test-dir build --output-on-failure -j$jobs

# Tests labelled "asan" and "tsan" are plain native programs that may run
# under the matching sanitizer runtime.
cmake -S . -B build-asan -G Ninja -Wno-dev -DSANITIZE=address,undefined >/dev/null
cmake --build build-asan -j$jobs --target asan_tests
ctest --test-dir build-asan --output-on-failure -L asan

cmake -S . -B build-tsan -G Ninja -Wno-dev -DSANITIZE=thread >/dev/null
cmake --build build-tsan -j$jobs --target tsan_tests
ctest --test-dir build-tsan --output-on-failure -L tsan

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh 30
fi
