#!/usr/bin/env bash
# Fuzzes handrel's handling of one request line with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/fuzz.sh [SECONDS]     (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake -S . -B build-fuzz -G Ninja -Wno-dev -DBUILD_SORVEX=OFF -DHANDREL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSANITIZE=address,undefined >/dev/null
cmake --build build-fuzz -j2 --target handrel_fuzz_request
mkdir -p build-fuzz/corpus build-fuzz/work
# Requests may name files to write (a capture's "out"): relative ones land in
# a folder of the fuzzer's own, not in the work tree.
top="$PWD"
(cd build-fuzz/work && "$top/build-fuzz/bin/handrel_fuzz_request" -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -print_final_stats=1 "$top/build-fuzz/corpus" "$top/handrel/fuzz/corpus")
