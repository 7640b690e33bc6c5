#!/usr/bin/env bash
# Observation cost over a simulated tree of 100,000 elements (see README.md).
#   bench/handrel-observe/run.sh [BUILD_DIR] [REPETITIONS]   (default: build, 5)
# BUILD_DIR must hold the handrel libraries of a non-sanitized build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
reps="${2:-5}"
cmake --build "$build" --target handrel_sim >/dev/null
lib="$build/lib"
ocr=()
[ -f "$lib/libhandrel_ocr.a" ] && ocr=("$lib/libhandrel_ocr.a" $(pkg-config --libs tesseract lept) -fopenmp)
out="$build/bench/observe_bench"
mkdir -p "$(dirname "$out")"
c++ -std=c++20 -O2 -DNDEBUG -I"$root/handrel" $(pkg-config --cflags libpng libutf8proc) \
  "$here/observe_bench.cpp" -o "$out" \
  "$lib/libhandrel_sim.a" "$lib/libhandrel_core.a" "${ocr[@]}" \
  $(pkg-config --libs libpng libutf8proc) -lpthread
"$out" "$reps"
