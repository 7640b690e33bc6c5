#!/usr/bin/env bash
# Screen capture on a real (headless) X desktop: handrel's "capture" of the
# whole 1280x800 display and of one application's window, against
# ImageMagick's `import` writing the same PNG (see README.md).
#   bench/handrel-capture-x11/run.sh [BUILD_DIR] [REPETITIONS]   (default: build, 9)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
reps="${2:-9}"
cmake --build "$build" --target handrel >/dev/null
command -v import >/dev/null || { echo "needs ImageMagick's import (apt-get install imagemagick)" >&2; exit 1; }
exec bash "$root/scripts/desktop/run.sh" /usr/bin/python3 "$here/capture_x11_bench.py" \
  "$build/bin/handrel" "$reps" "$root/handrel/tests/desktop/apps/test_window.py"
