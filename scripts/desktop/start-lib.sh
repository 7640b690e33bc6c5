# What the start scripts (start.sh, start-gnome.sh) share: the desktop's
# folder and its pids and env files, the clean-up on every way out of a
# start that did not finish, and the pieces every desktop has (the session
# bus, accessibility). Sourced after lib.sh, with $here set to this folder.

# begin_start [DIR]: makes DIR (default: a new folder under ${TMPDIR:-/tmp})
# the desktop's folder, sets $dir to it, empties its pids and env files and
# arms the traps: until finish_start runs, any exit (failure, SIGINT,
# SIGTERM, SIGHUP) stops whatever was started (stop.sh) with a status that
# is not 0.
begin_start() {
  dir="${1:-}"
  if [ -z "$dir" ]; then
    dir="$(mktemp -d "${TMPDIR:-/tmp}/handrel-desktop.XXXXXX")"
  fi
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  : >"$dir/pids"
  : >"$dir/env"
  started=0
  trap start_on_exit EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

start_on_exit() {
  local status=$?
  if [ "$started" != 1 ]; then
    bash "$here/stop.sh" "$dir" >/dev/null 2>&1 || true
    [ "$status" != 0 ] || status=1
  fi
  exit "$status"
}

# finish_start: records the pids in the env file, disarms the clean-up and
# prints the env file.
finish_start() {
  export_var HANDREL_DESKTOP_PIDS "$(awk '{printf "%s%s", (NR > 1 ? " " : ""), $2}' "$dir/pids")"
  started=1
  cat "$dir/env"
}

# fail REASON [LOG]: ends the start with the reason (and the log's tail) on
# standard error.
fail() {
  echo "desktop start: $1" >&2
  if [ -n "${2:-}" ] && [ -s "$2" ]; then
    echo "--- last lines of $(basename "$2"):" >&2
    tail -n 20 "$2" >&2
  fi
  exit 1
}

# require_tools TOOL...: fails unless each is on PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (bash scripts/setup.sh installs it)"
  done
}

record_pid() { echo "$1 $2" >>"$dir/pids"; }
export_var() { printf 'export %s=%q\n' "$1" "$2" >>"$dir/env"; export "$1=$2"; }

# start_session_bus: a private session bus in $dir/runtime, with this
# desktop's environment (services it activates inherit it); sets and
# exports DBUS_SESSION_BUS_ADDRESS and $dbus_pid.
start_session_bus() {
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
}

# enable_accessibility: accessibility on. The launcher is activated by the
# first call, and the registry by a call on the accessibility bus; both are
# recorded so that they are ended by pid (D-Bus activation makes them
# children of init). Writes $dir/a11y-address.
a11y_set() {
  gdbus call --session --timeout 3 --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null
}
a11y_enabled() {
  gdbus call --session --timeout 3 --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled | grep -q true
}
a11y_registry_up() {
  gdbus call --address "$1" --timeout 3 --dest org.a11y.atspi.Registry \
    --object-path /org/a11y/atspi/accessible/root --method org.freedesktop.DBus.Peer.Ping >/dev/null
}
enable_accessibility() {
  wait_until 20 "org.a11y.Status.IsEnabled can be set on org.a11y.Bus" "$dir/dbus.log" "$dbus_pid" a11y_set
  wait_until 10 "org.a11y.Status.IsEnabled reads true" "$dir/dbus.log" "$dbus_pid" a11y_enabled
  record_pid a11y-launcher "$(bus_name_pid "$DBUS_SESSION_BUS_ADDRESS" org.a11y.Bus)"
  local address
  address="$(gdbus call --session --timeout 3 --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress | sed -E "s/^\('(.*)',\)$/\1/")"
  [ -n "$address" ] || fail "the accessibility bus has no address"
  echo "$address" >"$dir/a11y-address"
  record_pid a11y-bus "$(bus_name_pid "$address" org.freedesktop.DBus)"
  wait_until 20 "the accessibility registry answers" "$dir/dbus.log" "$dbus_pid" a11y_registry_up "$address"
  record_pid a11y-registry "$(bus_name_pid "$address" org.a11y.atspi.Registry)"
}
