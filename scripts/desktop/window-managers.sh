# The X11 window managers a headless desktop can run (sourced by start.sh,
# after lib.sh, with its `fail`, `record_pid` and `wait_until`).
#
#   openbox   Openbox (the default)
#   xfwm4     XFCE's manager with its compositor on
#   i3        i3, every window floating but those of class HandrelTiled
#   fluxbox   Fluxbox
#   kwin      KDE's KWin on X11 (kwin_x11), compositing
#   mutter    GNOME's manager on Xorg (mutter --x11), compositing
#   gnome-shell  GNOME Shell on Xorg (gnome-shell --x11): mutter with the
#             shell's top bar (drawn by the compositor: no X window)
#
# Each is started with a private configuration under the desktop's folder
# and waited for until it manages the screen (wmctrl -m names it), and, for
# the compositing ones, until it owns the compositing manager selection.
# Nothing waits a fixed time.

WINDOW_MANAGERS="openbox xfwm4 i3 fluxbox kwin mutter gnome-shell"

# The program each manager needs.
wm_program() {
  case "$1" in
    kwin) echo kwin_x11 ;;
    *) echo "$1" ;;
  esac
}

# True when the X server's screen 0 has a compositing manager
# (_NET_WM_CM_S0 owned).
compositor_running() {
  /usr/bin/python3 - <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
owner = x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_WM_CM_S0", 0))
x.XCloseDisplay(d)
sys.exit(0 if owner else 1)
PY
}

# manages_screen NAME: wmctrl -m answers with a window manager whose name
# holds NAME (case ignored).
manages_screen() {
  wmctrl -m 2>/dev/null | sed -n 's/^Name: //p' | grep -qi -- "$1"
}

# Closes GNOME Shell's overview (org.gnome.Shell's OverviewActive); true once
# it reads closed.
shell_overview_closed() {
  local shell=(--session --timeout 3 --dest org.gnome.Shell --object-path /org/gnome/Shell)
  gdbus call "${shell[@]}" --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' \
    >/dev/null || return 1
  gdbus call "${shell[@]}" --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive \
    | grep -q '<false>'
}

# start_window_manager NAME DIR: starts the manager, records its pid and
# waits until it is ready.
start_window_manager() {
  local wm="$1" dir="$2" log="$2/$1.log" pid
  case "$wm" in
    openbox)
      openbox --sm-disable </dev/null >"$log" 2>&1 &
      pid=$!
      record_pid openbox "$pid"
      wait_until 15 "openbox manages the screen (wmctrl -m)" "$log" "$pid" manages_screen openbox
      ;;
    xfwm4)
      xfwm4 --compositor=on --sm-client-disable </dev/null >"$log" 2>&1 &
      pid=$!
      record_pid xfwm4 "$pid"
      wait_until 20 "xfwm4 manages the screen (wmctrl -m)" "$log" "$pid" manages_screen xfwm4
      wait_until 20 "xfwm4's compositor runs (_NET_WM_CM_S0)" "$log" "$pid" compositor_running
      ;;
    i3)
      mkdir -p "$dir/config/i3"
      cat >"$dir/config/i3/config" <<'EOF'
# i3 config file (v4)
# No bar. Windows float where they ask to be, as on a stacking desktop; windows of
# class HandrelTiled are tiled (and so cannot be moved or resized).
# Otherwise i3's defaults (focus follows the mouse, activation requests
# focus a window of a visible workspace).
font pango:DejaVu Sans 10
for_window [class=".*"] floating enable
for_window [class="^HandrelTiled$"] floating disable
EOF
      i3 -c "$dir/config/i3/config" </dev/null >"$log" 2>&1 &
      pid=$!
      record_pid i3 "$pid"
      wait_until 15 "i3 manages the screen (wmctrl -m)" "$log" "$pid" manages_screen i3
      ;;
    fluxbox)
      # Fluxbox keeps its files in ~/.fluxbox: a home of this desktop's own.
      mkdir -p "$dir/home/.fluxbox"
      # No wallpaper (the style's would be set by a helper that reports its
      # failure in a window), no toolbar or slit, focus by click.
      cat >"$dir/home/.fluxbox/init" <<'EOF'
session.styleOverlay: ~/.fluxbox/overlay
session.screen0.toolbar.visible: false
session.screen0.focusModel: ClickFocus
session.screen0.focusNewWindows: true
EOF
      echo 'background: none' >"$dir/home/.fluxbox/overlay"
      HOME="$dir/home" fluxbox -no-slit -no-toolbar </dev/null >"$log" 2>&1 &
      pid=$!
      record_pid fluxbox "$pid"
      wait_until 15 "fluxbox manages the screen (wmctrl -m)" "$log" "$pid" manages_screen fluxbox
      ;;
    kwin)
      QT_QPA_PLATFORM=xcb kwin_x11 </dev/null >"$log" 2>&1 &
      pid=$!
      record_pid kwin "$pid"
      wait_until 30 "KWin manages the screen (wmctrl -m)" "$log" "$pid" manages_screen kwin
      wait_until 30 "KWin composites (_NET_WM_CM_S0)" "$log" "$pid" compositor_running
      ;;
    mutter)
      mutter --x11 </dev/null >"$log" 2>&1 &
      pid=$!
      record_pid mutter "$pid"
      wait_until 30 "mutter manages the screen (wmctrl -m)" "$log" "$pid" manages_screen mutter
      wait_until 30 "mutter composites (_NET_WM_CM_S0)" "$log" "$pid" compositor_running
      ;;
    gnome-shell)
      # The shell asks the system bus for logind when the machine runs
      # systemd; a private bus of this desktop's own stands in (without
      # logind on it, the shell goes on without one).
      dbus-daemon --session --address="unix:path=$dir/runtime/system-bus" --fork \
        --print-address=1 --print-pid=1 </dev/null >"$dir/system-bus.out" 2>"$dir/system-bus.log" \
        || fail "the stand-in system bus did not start" "$dir/system-bus.log"
      record_pid system-bus "$(sed -n 2p "$dir/system-bus.out")"
      # Its settings from a file of this desktop's: no notification banners
      # over the windows (it tells at start that the screen cannot be locked).
      mkdir -p "$dir/config/glib-2.0/settings"
      printf '%s\n' '[org/gnome/desktop/notifications]' 'show-banners=false' \
        '[org/gnome/desktop/screensaver]' 'lock-enabled=false' >"$dir/config/glib-2.0/settings/keyfile"
      DBUS_SYSTEM_BUS_ADDRESS="$(sed -n 1p "$dir/system-bus.out")" GSETTINGS_BACKEND=keyfile \
        gnome-shell --x11 </dev/null >"$log" 2>&1 &
      pid=$!
      record_pid gnome-shell "$pid"
      wait_until 60 "GNOME Shell manages the screen (wmctrl -m)" "$log" "$pid" manages_screen "gnome shell"
      wait_until 60 "GNOME Shell composites (_NET_WM_CM_S0)" "$log" "$pid" compositor_running
      # It starts in the overview, which covers every window: once started,
      # the overview is closed as a user would close it.
      wait_until 60 "GNOME Shell has started" "$log" "$pid" grep -q "GNOME Shell started at" "$log"
      wait_until 20 "GNOME Shell's overview closes" "$log" "$pid" shell_overview_closed
      ;;
    *)
      fail "unknown window manager '$wm' (HANDREL_WM: one of $WINDOW_MANAGERS)"
      ;;
  esac
}
