#!/usr/bin/env bash
# Starts a headless desktop: an X server (Xvfb, 1280x800x24, Composite and
# RandR, on the first free display), a private session bus, the accessibility
# bus enabled, and the openbox window manager. Each piece is waited for until
# it answers, with a deadline; on any failure everything started so far is
# ended and the reason goes to standard error (exit status 1).
#
#   scripts/desktop/start.sh [DIR]
#
# DIR (default: a new folder under ${TMPDIR:-/tmp}) holds the desktop's state:
# its XDG folders, the logs of each piece, `pids` (one "name pid" per line,
# written as each piece starts) and `env`, a file for `source` that exports
# DISPLAY, DBUS_SESSION_BUS_ADDRESS, the XDG runtime/config/cache/data folders,
# GSETTINGS_BACKEND=memory, HANDREL_DESKTOP_DIR and the pids started
# (HANDREL_DESKTOP_PIDS). The env file's lines are also printed on standard
# output. scripts/desktop/stop.sh DIR ends it all.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

dir="${1:-}"
if [ -z "$dir" ]; then
  dir="$(mktemp -d "${TMPDIR:-/tmp}/handrel-desktop.XXXXXX")"
fi
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
: >"$dir/pids"
: >"$dir/env"

started=0
on_exit() {
  local status=$?
  if [ "$started" != 1 ]; then
    bash "$here/stop.sh" "$dir" >/dev/null 2>&1 || true
    [ "$status" != 0 ] || status=1
  fi
  exit "$status"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

fail() {
  echo "desktop start: $1" >&2
  if [ -n "${2:-}" ] && [ -s "$2" ]; then
    echo "--- last lines of $(basename "$2"):" >&2
    tail -n 20 "$2" >&2
  fi
  exit 1
}

for tool in Xvfb xdpyinfo dbus-daemon gdbus openbox wmctrl; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (bash scripts/setup.sh installs it)"
done

record_pid() { echo "$1 $2" >>"$dir/pids"; }
export_var() { printf 'export %s=%q\n' "$1" "$2" >>"$dir/env"; export "$1=$2"; }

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

# 2. The session bus, with this desktop's environment (services it activates,
# such as the accessibility bus launcher, inherit it).
dbus-daemon --session --address="unix:path=$dir/runtime/bus" --fork \
  --print-address=1 --print-pid=1 </dev/null >"$dir/dbus.out" 2>"$dir/dbus.log" \
  || fail "the session bus did not start" "$dir/dbus.log"
dbus_pid="$(sed -n 2p "$dir/dbus.out")"
[ -n "$dbus_pid" ] || fail "the session bus printed no pid" "$dir/dbus.log"
record_pid session-bus "$dbus_pid"
export_var DBUS_SESSION_BUS_ADDRESS "$(sed -n 1p "$dir/dbus.out")"
wait_until 15 "the session bus answers" "$dir/dbus.log" "$dbus_pid" \
  gdbus call --session --timeout 2 --dest org.freedesktop.DBus \
  --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetId

# 3. Accessibility on: the launcher is activated by the first call, and the
# registry by a call on the accessibility bus; both are recorded so that they
# are ended by pid (D-Bus activation makes them children of init).
a11y_set() {
  gdbus call --session --timeout 3 --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null
}
a11y_enabled() {
  gdbus call --session --timeout 3 --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled | grep -q true
}
wait_until 20 "org.a11y.Status.IsEnabled can be set on org.a11y.Bus" "$dir/dbus.log" "$dbus_pid" a11y_set
wait_until 10 "org.a11y.Status.IsEnabled reads true" "$dir/dbus.log" "$dbus_pid" a11y_enabled
record_pid a11y-launcher "$(bus_name_pid "$DBUS_SESSION_BUS_ADDRESS" org.a11y.Bus)"
a11y_address="$(gdbus call --session --timeout 3 --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.a11y.Bus.GetAddress | sed -E "s/^\('(.*)',\)$/\1/")"
[ -n "$a11y_address" ] || fail "the accessibility bus has no address"
echo "$a11y_address" >"$dir/a11y-address"
record_pid a11y-bus "$(bus_name_pid "$a11y_address" org.freedesktop.DBus)"
registry_up() {
  gdbus call --address "$a11y_address" --timeout 3 --dest org.a11y.atspi.Registry \
    --object-path /org/a11y/atspi/accessible/root --method org.freedesktop.DBus.Peer.Ping >/dev/null
}
wait_until 20 "the accessibility registry answers" "$dir/dbus.log" "$dbus_pid" registry_up
record_pid a11y-registry "$(bus_name_pid "$a11y_address" org.a11y.atspi.Registry)"

# 4. The window manager; ready once it has claimed the screen.
openbox --sm-disable </dev/null >"$dir/openbox.log" 2>&1 &
openbox=$!
record_pid openbox "$openbox"
wait_until 15 "openbox manages the screen (wmctrl -m)" "$dir/openbox.log" "$openbox" wmctrl -m

export_var HANDREL_DESKTOP_PIDS "$(awk '{printf "%s%s", (NR > 1 ? " " : ""), $2}' "$dir/pids")"
started=1
cat "$dir/env"
