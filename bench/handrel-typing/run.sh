#!/usr/bin/env bash
# Typing benchmark on a fresh headless desktop (see README.md).
#   bench/handrel-typing/run.sh [BUILD_DIR] [REPETITIONS]   (default: build, 3)
# Needs xdotool (the peer; not part of the set-up: apt-get install xdotool).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
reps="${2:-3}"
command -v xdotool >/dev/null || { echo "run.sh: xdotool is not installed (apt-get install xdotool)" >&2; exit 1; }
cmake --build "$build" --target handrel >/dev/null
mkdir -p "$build/bench/typing"
watch="$build/bench/typing/keymap_watch"
cc -O2 -Wall "$here/keymap_watch.c" -o "$watch" -lX11 -lXi
bash "$root/scripts/desktop/run.sh" /usr/bin/python3 "$here/typing_bench.py" \
  "$build/bin/handrel" "$watch" "$root/handrel/tests/desktop/apps/input_probe.py" "$reps"
