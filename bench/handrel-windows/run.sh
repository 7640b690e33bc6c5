#!/usr/bin/env bash
# "windows" of build/bin/handrel on a desktop with 20 real windows, against
# what a user would run instead: `wmctrl -lpG` for the list and one `xprop`
# per window for its title. Both read the same desktop in the same run, in
# alternating rounds.
#   bench/handrel-windows/run.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 30)
# Without DISPLAY it runs itself inside a fresh headless desktop.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-30}"
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/scripts/desktop/run.sh" bash "$0" "$build" "$rounds"
fi
cmake --build "$build" --target handrel >/dev/null

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
for k in $(seq 1 20); do
  xterm -T "bench window $k" -geometry "40x10+$((k * 30))+$((k * 20))" >/dev/null 2>&1 &
  pids+=($!)
done
for _ in $(seq 1 500); do
  [ "$(wmctrl -l | grep -c 'bench window')" -ge 20 ] && break
  sleep 0.02
done

/usr/bin/python3 "$here/compare.py" "$build/bin/handrel" "$rounds"
