# What the start scripts (start.sh, start-gnome.sh) share: the desktop's
# folder and its pids and env files, the clean-up on every way out of a
# start that did not finish, the pieces every desktop has (the session
# bus, accessibility), and what GNOME Shell needs on X11 and Wayland alike
# (its settings, a stand-in system bus, its start-up overview closed). Sourced after lib.sh, with $here set to this folder.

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

# write_gnome_settings: GNOME's settings for the keyfile settings backend
# (GSETTINGS_BACKEND=keyfile) in $dir/config/glib-2.0/settings/keyfile.
# Deterministic pixels and a quiet screen: no animations, blinking cursors,
# notification banners (a session as root shows one at start-up), welcome
# tour, screen lock or blanking.
write_gnome_settings() {
  mkdir -p "$dir/config/glib-2.0/settings"
  cat >"$dir/config/glib-2.0/settings/keyfile" <<'EOF'
[org/gnome/desktop/interface]
enable-animations=false
cursor-blink=false
toolkit-accessibility=true

[org/gnome/desktop/notifications]
show-banners=false

[org/gnome/desktop/screensaver]
lock-enabled=false
idle-activation-enabled=false

[org/gnome/desktop/session]
idle-delay=uint32 0

[org/gnome/shell]
welcome-dialog-last-shown-version='999'
EOF
}

# start_stand_in_system_bus: a private bus in $dir/runtime standing in for
# the system bus; sets and exports DBUS_SYSTEM_BUS_ADDRESS. GNOME Shell sees
# /run/systemd/seats, takes the machine for a logind one and gives up its
# user interface when no system bus answers at all. An empty bus that
# activates nothing is enough.
start_stand_in_system_bus() {
  cat >"$dir/runtime/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/runtime/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$dir/runtime/system-bus.conf" --fork --print-address=1 --print-pid=1 \
    </dev/null >"$dir/runtime/system-bus.out" 2>"$dir/system-bus.log" \
    || fail "the stand-in system bus did not start" "$dir/system-bus.log"
  system_bus_pid="$(sed -n 2p "$dir/runtime/system-bus.out")"
  [ -n "$system_bus_pid" ] || fail "the stand-in system bus printed no pid" "$dir/system-bus.log"
  record_pid system-bus "$system_bus_pid"
  export_var DBUS_SYSTEM_BUS_ADDRESS "$(sed -n 1p "$dir/runtime/system-bus.out")"
  wait_until 15 "the stand-in system bus answers" "$dir/system-bus.log" "$system_bus_pid" \
    gdbus call --system --timeout 2 --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetId
}

# overview_is true|false: GNOME Shell's overview is open, or closed.
overview_is() {
  gdbus call --session --timeout 2 --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive | grep -q "<$1>"
}

# close_overview: true when the overview is closed; else asks it to close.
close_overview() {
  overview_is false && return 0
  gdbus call --session --timeout 2 --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' >/dev/null
  return 1
}

# close_start_up_overview LOG PID: GNOME Shell (pid PID, log LOG) opens its
# overview with the start-up animation; waits for it and closes it.
close_start_up_overview() {
  wait_until 30 "GNOME Shell opens its start-up overview" "$1" "$2" overview_is true
  wait_until 15 "GNOME Shell closes its overview" "$1" "$2" close_overview
}
