#!/usr/bin/env bash
# Starts a headless KDE Plasma Wayland desktop: a private session bus, the
# accessibility bus enabled with its registry up, and KWin (kwin_wayland
# --virtual, one 1280x800 output, with Xwayland for X11 applications). Each
# piece is waited for until it answers, with a deadline; on any failure
# everything started so far is ended and the reason goes to standard error
# (exit status 1).
#
#   scripts/desktop/start-kwin.sh [DIR]
#
# DIR (default: a new folder under ${TMPDIR:-/tmp}) holds the desktop's state,
# as start.sh's does: its XDG folders (DIR/runtime is XDG_RUNTIME_DIR, mode
# 0700, where KWin's socket wayland-0 is), the logs, `pids` ("name pid" per
# line), `a11y-address` and `env` (for `source`: WAYLAND_DISPLAY, DISPLAY of
# Xwayland, DBUS_SESSION_BUS_ADDRESS, the XDG folders, XDG_SESSION_TYPE=wayland,
# XDG_CURRENT_DESKTOP=KDE, QT_QPA_PLATFORM=wayland, GSETTINGS_BACKEND=memory,
# HANDREL_DESKTOP_DIR, HANDREL_DESKTOP_PIDS), also printed on standard output.
# Ready once KWin owns org.kde.KWin on the session bus, its socket exists and
# Xwayland answers. scripts/desktop/stop.sh DIR ends it all. (KWin needs no
# PipeWire: the KDE backend captures through KWin's ScreenShot2 interface.)
#
# Two things of the packaged compositor need working around here:
#  - /usr/bin/kwin_wayland carries the file capability cap_sys_resource; where
#    the bounding set lacks it (containers) exec fails with "Operation not
#    permitted". KWin runs from a plain copy in DIR/runtime (capabilities are
#    not copied); it only used the capability to raise its own scheduling
#    limits.
#  - Xwayland puts its socket in /tmp/.X11-unix, which must be a sticky,
#    world-writable folder. Where mount namespaces can be made, the
#    compositor runs in one of its own with a fresh tmpfs there (X clients
#    outside reach Xwayland through its abstract socket), so nothing is left
#    in the machine's folder; otherwise the machine's folder is used when it
#    has mode 1777.
# The display number is Xwayland's own choice (read from its command line),
# never a fixed one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

# shellcheck source=start-lib.sh
source "$here/start-lib.sh"
begin_start "${1:-}"
require_tools kwin_wayland Xwayland xdpyinfo dbus-daemon gdbus unshare

# Private XDG folders, so no state leaks in from the machine or between runs.
export_var HANDREL_DESKTOP_DIR "$dir"
mkdir -p "$dir/runtime" "$dir/config/gtk-3.0" "$dir/cache" "$dir/data"
chmod 700 "$dir/runtime"
export_var XDG_RUNTIME_DIR "$dir/runtime"
export_var XDG_CONFIG_HOME "$dir/config"
export_var XDG_CACHE_HOME "$dir/cache"
export_var XDG_DATA_HOME "$dir/data"
export_var XDG_SESSION_TYPE wayland
export_var XDG_CURRENT_DESKTOP KDE
export_var KDE_SESSION_VERSION 5
export_var QT_QPA_PLATFORM wayland
export_var GSETTINGS_BACKEND memory
# No display leaks in from the caller: the compositor must not nest in one,
# and DISPLAY is Xwayland's, below.
echo 'unset NO_AT_BRIDGE DISPLAY WAYLAND_DISPLAY' >>"$dir/env"
unset NO_AT_BRIDGE DISPLAY WAYLAND_DISPLAY
# Deterministic pixels: no blinking cursor and no animations, in GTK and in
# KWin (windows appear, move and close at once).
printf '[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n' >"$dir/config/gtk-3.0/settings.ini"
printf '[KDE]\nAnimationDurationFactor=0\n' >"$dir/config/kdeglobals"

# 1. The session bus, and accessibility on with its registry up.
start_session_bus
enable_accessibility

# 2. KWin, from a copy without the file capability; no lock screen, global
# shortcuts or activities, which a headless session has no use for.
kwin_program="$dir/runtime/kwin_wayland"
cp "$(command -v kwin_wayland)" "$kwin_program"
kwin_args=(--virtual --width 1280 --height 800 --socket wayland-0
  --no-lockscreen --no-global-shortcuts --no-kactivities --xwayland)
if unshare -m --propagation private true 2>/dev/null; then
  # exec keeps the pid KWin's.
  unshare -m --propagation private sh -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && exec "$@"' sh \
    "$kwin_program" "${kwin_args[@]}" </dev/null >"$dir/kwin.log" 2>&1 &
elif [ "$(stat -c %a /tmp/.X11-unix 2>/dev/null)" = 1777 ]; then
  "$kwin_program" "${kwin_args[@]}" </dev/null >"$dir/kwin.log" 2>&1 &
else
  fail "Xwayland needs /tmp/.X11-unix of mode 1777, or a mount namespace (unshare -m) to make one"
fi
kwin=$!
record_pid kwin "$kwin"
kwin_ready() {
  [ -S "$dir/runtime/wayland-0" ] &&
    gdbus call --session --timeout 2 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.kde.KWin | grep -q true
}
# The first start on a machine compiles Mesa's shaders (several seconds).
wait_until 60 "KWin owns org.kde.KWin and listens on wayland-0" "$dir/kwin.log" "$kwin" kwin_ready
export_var WAYLAND_DISPLAY wayland-0

# 3. Xwayland, KWin's child: its display is its first argument.
xwayland_pid() {
  local child
  for child in $(cat "/proc/$kwin/task/"*/children 2>/dev/null); do
    [ "$(cat "/proc/$child/comm" 2>/dev/null)" = Xwayland ] && { echo "$child"; return 0; }
  done
  return 1
}
xwayland_display() {
  local pid
  pid="$(xwayland_pid)" || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" | sed -n '2{/^:[0-9][0-9]*$/p}' | grep .
}
wait_until 30 "KWin starts Xwayland" "$dir/kwin.log" "$kwin" xwayland_display
record_pid xwayland "$(xwayland_pid)"
export_var DISPLAY "$(xwayland_display)"
wait_until 30 "Xwayland on $DISPLAY answers" "$dir/kwin.log" "$kwin" xdpyinfo

finish_start
