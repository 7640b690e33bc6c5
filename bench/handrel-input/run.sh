#!/usr/bin/env bash
# Icon and catalogue benchmark (see README.md).
#   bench/handrel-input/run.sh [BUILD_DIR] [REPETITIONS]   (default: build, 7)
# BUILD_DIR must hold the handrel libraries of a non-sanitized build
# (see ../handrel-bench.sh).
source "$(dirname "$0")/../handrel-bench.sh" 7 "$@"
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
build_bench icon_bench.cpp "$out"
"$out" "$icon" "$reps"
