#!/usr/bin/env bash
# Icon and catalogue benchmark (see README.md).
#   bench/handrel-input/run.sh [BUILD_DIR] [REPETITIONS]   (default: build, 7)
# BUILD_DIR must hold the handrel libraries of a non-sanitized build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
reps="${2:-7}"
cmake --build "$build" --target handrel_sim >/dev/null
lib="$build/lib"
work="$build/bench/input"
mkdir -p "$work"

# A 1024 x 1024 source icon with soft edges and transparency, made once.
icon="$work/icon1024.png"
if [ ! -f "$icon" ]; then
  /usr/bin/convert -seed 3 -size 1024x1024 plasma:gold-purple \
    \( -size 1024x1024 xc:none -fill white -draw "roundrectangle 64,64 960,960 180,180" \) \
    -compose DstIn -composite -depth 8 "PNG32:$icon"
fi

out="$work/icon_bench"
c++ -std=c++20 -O2 -DNDEBUG -I"$root/handrel" $(pkg-config --cflags libpng libutf8proc tesseract) \
  "$here/icon_bench.cpp" -o "$out" \
  "$lib/libhandrel_sim.a" "$lib/libhandrel_ocr.a" "$lib/libhandrel_core.a" \
  $(pkg-config --libs libpng libutf8proc tesseract lept) -fopenmp -lpthread
"$out" "$icon" "$reps"
