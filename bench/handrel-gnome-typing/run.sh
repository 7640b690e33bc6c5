#!/usr/bin/env bash
# Typing benchmark on a fresh headless GNOME Wayland session (see README.md).
#   bench/handrel-gnome-typing/run.sh [BUILD_DIR] [REPETITIONS]   (default: build, 3)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
reps="${2:-3}"
command -v wl-copy >/dev/null || { echo "run.sh: wl-clipboard is not installed (bash scripts/setup.sh)" >&2; exit 1; }
cmake --build "$build" --target handrel >/dev/null
HANDREL_DESKTOP_SESSION=gnome HANDREL_GNOME_CALLERS="$build/bin/handrel" bash "$root/scripts/desktop/run.sh" /usr/bin/python3 "$here/gnome_typing_bench.py" \
  "$build/bin/handrel" "$root/handrel/tests/desktop/apps" "$reps"
