#!/usr/bin/env bash
# Starts a headless desktop: an X server (Xvfb, 1280x800x24, Composite and
# RandR, on the first free display), a private session bus, the accessibility
# bus enabled, and a window manager: the one HANDREL_WM names (openbox when
# unset; window-managers.sh lists the others). Each piece is waited for until
# it answers, with a deadline; on any failure everything started so far is
# ended and the reason goes to standard error (exit status 1).
#
#   scripts/desktop/start.sh [DIR]
#
# DIR (default: a new folder under ${TMPDIR:-/tmp}) holds the desktop's state:
# its XDG folders, the logs of each piece, `pids` (one "name pid" per line,
# written as each piece starts) and `env`, a file for `source` that exports
# DISPLAY, DBUS_SESSION_BUS_ADDRESS, the XDG runtime/config/cache/data folders,
# GSETTINGS_BACKEND=memory, HANDREL_DESKTOP_DIR, HANDREL_WM and the pids
# started (HANDREL_DESKTOP_PIDS). The env file's lines are also printed on standard
# output. scripts/desktop/stop.sh DIR ends it all.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

# shellcheck source=start-lib.sh
source "$here/start-lib.sh"
# shellcheck source=window-managers.sh
source "$here/window-managers.sh"
begin_start "${1:-}"
wm="${HANDREL_WM:-openbox}"
case " $WINDOW_MANAGERS " in
  *" $wm "*) ;;
  *) fail "HANDREL_WM must be one of $WINDOW_MANAGERS, not '$wm'" ;;
esac
require_tools Xvfb xdpyinfo dbus-daemon gdbus wmctrl "$(wm_program "$wm")"

# Private XDG folders, so no state leaks in from the machine or between runs.
export_var HANDREL_DESKTOP_DIR "$dir"
mkdir -p "$dir/runtime" "$dir/config/gtk-3.0" "$dir/cache" "$dir/data"
chmod 700 "$dir/runtime"
export_var XDG_RUNTIME_DIR "$dir/runtime"
export_var XDG_CONFIG_HOME "$dir/config"
export_var XDG_CACHE_HOME "$dir/cache"
export_var XDG_DATA_HOME "$dir/data"
export_var GSETTINGS_BACKEND memory
echo 'unset NO_AT_BRIDGE' >>"$dir/env"
unset NO_AT_BRIDGE
# Deterministic pixels: no blinking cursor, no animations.
cat >"$dir/config/gtk-3.0/settings.ini" <<'EOF'
[Settings]
gtk-cursor-blink=false
gtk-enable-animations=false
EOF

# 1. The X server. It picks the first free display itself and writes its
# number to the descriptor given with -displayfd once it accepts clients.
mkfifo "$dir/displayfd"
exec 4<>"$dir/displayfd"
Xvfb -displayfd 4 -screen 0 1280x800x24 +extension Composite +extension RANDR \
  -nolisten tcp -noreset </dev/null >"$dir/xvfb.log" 2>&1 &
xvfb=$!
record_pid xvfb "$xvfb"
display=""
deadline=$(( $(now_ms) + 15000 ))
while [ -z "$display" ]; do
  read -r -t 0.2 -u 4 display || true
  if [ -z "$display" ]; then
    alive "$xvfb" || fail "Xvfb exited before it chose a display" "$dir/xvfb.log"
    [ "$(now_ms)" -lt "$deadline" ] || fail "Xvfb chose no display within 15 s" "$dir/xvfb.log"
  fi
done
exec 4<&-
rm -f "$dir/displayfd"
export_var DISPLAY ":$display"
wait_until 15 "the X server on :$display answers" "$dir/xvfb.log" "$xvfb" xdpyinfo

# 2. The session bus.
start_session_bus

# 3. Accessibility on.
enable_accessibility

# 4. The window manager; ready once it has claimed the screen.
start_window_manager "$wm" "$dir"
export_var HANDREL_WM "$wm"

finish_start
