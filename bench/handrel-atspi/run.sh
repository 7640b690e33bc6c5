#!/usr/bin/env bash
# AT-SPI benchmark: handrel's "ax" and "find" over GTK's widget factory
# against a pyatspi walk and search of the same window, interleaved, in a
# fresh headless desktop; then memory and descriptors over repeated "ax"
# (see README.md).
#   bench/handrel-atspi/run.sh [BUILD_DIR] [ROUNDS] [GROWTH_REQUESTS]
#   (defaults: build, 15, 1000)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-15}"
growth="${3:-1000}"
cmake --build "$build" --target handrel >/dev/null
/usr/bin/python3 -c "import pyatspi" 2>/dev/null ||
  { echo "pyatspi is missing: apt-get install python3-pyatspi" >&2; exit 1; }
exec bash "$root/scripts/desktop/run.sh" /usr/bin/python3 "$here/driver.py" "$build/bin/handrel" "$rounds" "$growth"
