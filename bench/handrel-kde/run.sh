#!/usr/bin/env bash
# KDE Plasma's Wayland session (a headless KWin): handrel's "windows", "type"
# and "capture" against the raw KWin calls, side by side in one run (see
# README.md).
#   bench/handrel-kde/run.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 30)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-30}"
cmake --build "$build" --target handrel >/dev/null
HANDREL_DESKTOP_SESSION=kde exec bash "$root/scripts/desktop/run.sh" /usr/bin/python3 "$here/kde_bench.py" \
  "$build/bin/handrel" "$rounds" "$root/handrel/tests/desktop/apps"
