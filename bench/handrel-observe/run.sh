#!/usr/bin/env bash
# Observation cost over a simulated tree of 100,000 elements (see README.md).
#   bench/handrel-observe/run.sh [BUILD_DIR] [REPETITIONS]   (default: build, 5)
# BUILD_DIR must hold the handrel libraries of a non-sanitized build
# (see ../handrel-bench.sh).
source "$(dirname "$0")/../handrel-bench.sh" 5 "$@"
out="$build/bench/observe_bench"
build_bench observe_bench.cpp "$out"
"$out" "$reps"
