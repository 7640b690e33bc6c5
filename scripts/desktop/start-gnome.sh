#!/usr/bin/env bash
# Starts a headless GNOME Shell Wayland session: a private session bus, a
# private stand-in system bus (GNOME Shell aborts without one), the
# accessibility bus enabled with its registry up, PipeWire and WirePlumber
# (for Mutter's screen casts), and gnome-shell --headless --wayland on a
# 1280x800 virtual monitor with Xwayland (the accessibility bus announced on
# its root window), with handrel's extension installed and enabled before it
# starts. Each piece is waited for until it answers,
# with a deadline; on any failure everything started so far is ended and the
# reason goes to standard error (exit status 1).
#
#   scripts/desktop/start-gnome.sh [DIR]
#
# DIR (default: a new folder under ${TMPDIR:-/tmp}) holds the session's
# state as start.sh's does: its XDG folders (DIR/runtime is
# XDG_RUNTIME_DIR), the logs of each piece, `pids` ("name pid" per line),
# `a11y-address`, and `env`, a file for `source` that exports
# WAYLAND_DISPLAY, DISPLAY and XAUTHORITY of Xwayland,
# DBUS_SESSION_BUS_ADDRESS, DBUS_SYSTEM_BUS_ADDRESS, the XDG folders,
# XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=GNOME,
# GSETTINGS_BACKEND=keyfile (the session's settings in
# DIR/config/glib-2.0/settings/keyfile), HANDREL_DESKTOP_DIR and
# HANDREL_DESKTOP_PIDS. Its lines are also printed on standard output.
# scripts/desktop/stop.sh DIR ends it all.
#
# The extension answers only the executables listed in HANDREL_GNOME_CALLERS
# (colon-separated paths; the tests list the helper and themselves).
#
# Ready means: org.gnome.Shell is owned, the Wayland socket exists, Xwayland
# answers, the extension's bus name answers, and the overview that GNOME
# Shell opens at start-up is closed again (a window activated while it
# closes loses its focus to the overview's restore), so a session starts on
# a plain desktop.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

# shellcheck source=start-lib.sh
source "$here/start-lib.sh"
begin_start "${1:-}"
require_tools gnome-shell Xwayland pipewire wireplumber pw-dump dbus-daemon gdbus gsettings xdpyinfo xprop unshare python3

# Private XDG folders and settings, so no state leaks in from the machine or
# between runs. The keyfile settings backend keeps them in a plain file that
# the shell, its clients and this script share without a settings daemon.
export_var HANDREL_DESKTOP_DIR "$dir"
mkdir -p "$dir/runtime" "$dir/config/glib-2.0/settings" "$dir/cache" "$dir/data"
chmod 700 "$dir/runtime"
export_var XDG_RUNTIME_DIR "$dir/runtime"
export_var XDG_CONFIG_HOME "$dir/config"
export_var XDG_CACHE_HOME "$dir/cache"
export_var XDG_DATA_HOME "$dir/data"
export_var XDG_SESSION_TYPE wayland
export_var XDG_CURRENT_DESKTOP GNOME
export_var GSETTINGS_BACKEND keyfile
echo 'unset NO_AT_BRIDGE WAYLAND_DISPLAY DISPLAY XAUTHORITY' >>"$dir/env"
# The compositor must not find another display to nest in.
unset NO_AT_BRIDGE WAYLAND_DISPLAY DISPLAY XAUTHORITY
write_gnome_settings

# 1. The session bus.
start_session_bus

# 2. A stand-in system bus.
start_stand_in_system_bus

# 3. Accessibility on, with its registry up.
enable_accessibility

# 4. PipeWire, then WirePlumber (its session manager); ready once
# WirePlumber is among PipeWire's clients.
pipewire </dev/null >"$dir/pipewire.log" 2>&1 &
pipewire_pid=$!
record_pid pipewire "$pipewire_pid"
wait_until 15 "PipeWire's socket exists" "$dir/pipewire.log" "$pipewire_pid" test -S "$dir/runtime/pipewire-0"
wireplumber </dev/null >"$dir/wireplumber.log" 2>&1 &
wireplumber_pid=$!
record_pid wireplumber "$wireplumber_pid"
wireplumber_joined() { pw-dump 2>/dev/null | grep -q '"application.name": "WirePlumber"'; }
wait_until 15 "WirePlumber joins PipeWire" "$dir/wireplumber.log" "$wireplumber_pid" wireplumber_joined

# 5. handrel's extension, in place and enabled before the shell starts (the
# shell reads its extensions at start-up only).
callers=()
IFS=: read -r -a listed <<<"${HANDREL_GNOME_CALLERS:-}"
for caller in "${listed[@]}"; do [ -z "$caller" ] || callers+=("$caller"); done
bash "$here/../gnome-extension.sh" install --quiet ${callers[@]+"${callers[@]}"} >"$dir/extension.log" 2>&1 \
  || fail "handrel's GNOME Shell extension could not be installed" "$dir/extension.log"

# 6. GNOME Shell. Xwayland wants /tmp/.X11-unix writable by everyone (mode
# 1777), which a machine's may not be: the shell runs in a mount namespace
# of its own with a fresh one there. X clients outside reach Xwayland
# through its abstract socket, which the namespace does not hide.
if unshare -m --propagation private true 2>/dev/null; then
  unshare -m --propagation private sh -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && exec "$@"' sh \
    gnome-shell --headless --wayland --virtual-monitor 1280x800 </dev/null >"$dir/gnome-shell.log" 2>&1 &
elif [ "$(stat -c %a /tmp/.X11-unix 2>/dev/null)" = 1777 ]; then
  gnome-shell --headless --wayland --virtual-monitor 1280x800 </dev/null >"$dir/gnome-shell.log" 2>&1 &
else
  fail "Xwayland needs /tmp/.X11-unix of mode 1777, or a mount namespace (unshare -m) to make one"
fi
shell_pid=$!
record_pid gnome-shell "$shell_pid"
shell_owns() {
  gdbus call --session --timeout 2 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
wait_until 60 "GNOME Shell owns org.gnome.Shell" "$dir/gnome-shell.log" "$shell_pid" shell_owns org.gnome.Shell
wayland_socket() { find "$dir/runtime" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | sort | head -n 1 | grep .; }
wait_until 15 "GNOME Shell's Wayland socket exists" "$dir/gnome-shell.log" "$shell_pid" wayland_socket
export_var WAYLAND_DISPLAY "$(wayland_socket)"

# Xwayland: the display number is the one Mutter chose and printed; its
# clients authenticate with the file Mutter gave it.
x_display() { sed -nE 's/.*Using public X11 display (:[0-9]+).*/\1/p' "$dir/gnome-shell.log" | head -n 1 | grep .; }
wait_until 30 "Mutter names its Xwayland display" "$dir/gnome-shell.log" "$shell_pid" x_display
xauthority="$(find "$dir/runtime" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n 1)"
[ -n "$xauthority" ] || fail "Mutter wrote no Xwayland authority file" "$dir/gnome-shell.log"
export_var DISPLAY "$(x_display)"
export_var XAUTHORITY "$xauthority"
wait_until 30 "Xwayland on $DISPLAY answers" "$dir/gnome-shell.log" "$shell_pid" xdpyinfo
# What a session's Xwayland start-up scripts do (/etc/xdg/Xwayland-session.d,
# run by GNOME's settings daemon): X11 toolkits that look for the
# accessibility bus on the root window (Qt) find it there.
xprop -root -format AT_SPI_BUS 8s -set AT_SPI_BUS "$(cat "$dir/a11y-address")" \
  || fail "the accessibility bus could not be announced on Xwayland's root window"

# The extension is enabled a moment after the shell takes its name.
extension_answers() {
  shell_owns org.handrel.Shell && gdbus call --session --timeout 2 --dest org.handrel.Shell \
    --object-path /org/handrel/Shell --method org.freedesktop.DBus.Peer.Ping >/dev/null
}
wait_until 30 "handrel's extension owns org.handrel.Shell" "$dir/gnome-shell.log" "$shell_pid" extension_answers

# The overview: opened by the start-up animation, then closed.
close_start_up_overview "$dir/gnome-shell.log" "$shell_pid"

finish_start
