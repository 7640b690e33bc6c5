#!/usr/bin/env bash
# Browser benchmark: handrel's "ax" and "find" on Firefox ESR and Chromium
# (a page of 300 links and one of about 2,000 objects) and on GTK's widget
# factory, each against a pyatspi walk and search of the same application in
# the same run, alternating; and the time of each step of the browser tests
# (launch, opening a page by typing its address, ax, find, set_value, press,
# check) on the form page. In a fresh headless desktop (see README.md).
#   bench/handrel-browsers/run.sh [BUILD_DIR] [ROUNDS] [ONLY]
# (defaults: build, 7, and all of gtk,firefox,chromium)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-7}"
only="${3:-gtk,firefox,chromium}"
cmake --build "$build" --target handrel >/dev/null
/usr/bin/python3 -c "import pyatspi" 2>/dev/null ||
  { echo "pyatspi is missing: apt-get install python3-pyatspi" >&2; exit 1; }
for program in firefox-esr chromium gtk3-widget-factory; do
  command -v "$program" >/dev/null || { echo "$program is missing: bash scripts/setup.sh installs it" >&2; exit 1; }
done
exec bash "$root/scripts/desktop/run.sh" /usr/bin/python3 "$here/driver.py" "$build/bin/handrel" "$rounds" "$only"
