#!/usr/bin/env bash
# "windows" of build/bin/handrel on GNOME's Wayland session with 20 real
# windows (10 GTK 3 windows on Wayland, 10 xterms under Xwayland), against
# the call it is built on: one GetWindows of handrel's GNOME Shell extension
# over D-Bus from a client already connected. Both read the same session in
# the same run, in alternating rounds.
#   bench/handrel-gnome-windows/run.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 30)
# It runs itself inside a fresh headless GNOME session (scripts/desktop/run.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
rounds="${2:-30}"
if [ "${XDG_CURRENT_DESKTOP:-}" != GNOME ] || [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cmake --build "$build" --target handrel >/dev/null
  # The extension answers the helper and this benchmark's Python.
  export HANDREL_DESKTOP_SESSION=gnome HANDREL_GNOME_CALLERS="$build/bin/handrel:/usr/bin/python3"
  exec bash "$root/scripts/desktop/run.sh" bash "$0" "$build" "$rounds"
fi

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
for k in $(seq 1 10); do
  GDK_BACKEND=wayland /usr/bin/python3 "$root/handrel/tests/desktop/apps/test_window.py" \
    --title "bench window $k" --geometry "300x200+$((k * 30))+$((k * 20))" >/dev/null 2>&1 &
  pids+=($!)
  xterm -T "bench term $k" -geometry "40x10+$((k * 30 + 400))+$((k * 20))" >/dev/null 2>&1 &
  pids+=($!)
done
/usr/bin/python3 "$here/compare.py" "$build/bin/handrel" "$rounds" 20
