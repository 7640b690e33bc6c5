# The X11 window managers a headless desktop can run (sourced by start.sh,
# after lib.sh and start-lib.sh, whose functions it calls).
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
      # Fluxbox keeps its files in ~/.fluxbox: a home of this desktop's own
      # (in its data folder, which stop.sh removes).
      mkdir -p "$dir/data/fluxbox-home/.fluxbox"
      # No wallpaper (the style's would be set by a helper that reports its
      # failure in a window), no toolbar or slit, focus by click.
      cat >"$dir/data/fluxbox-home/.fluxbox/init" <<'EOF'
session.styleOverlay: ~/.fluxbox/overlay
session.screen0.toolbar.visible: false
session.screen0.focusModel: ClickFocus
session.screen0.focusNewWindows: true
EOF
      echo 'background: none' >"$dir/data/fluxbox-home/.fluxbox/overlay"
      HOME="$dir/data/fluxbox-home" fluxbox -no-slit -no-toolbar </dev/null >"$log" 2>&1 &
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
      # The stand-in system bus and settings of start-lib.sh (no banners
      # over the windows), for the shell alone: the applications keep this
      # desktop's settings in memory.
      start_stand_in_system_bus
      write_gnome_settings
      GSETTINGS_BACKEND=keyfile gnome-shell --x11 </dev/null >"$log" 2>&1 &
      pid=$!
      record_pid gnome-shell "$pid"
      wait_until 60 "GNOME Shell manages the screen (wmctrl -m)" "$log" "$pid" manages_screen "gnome shell"
      wait_until 60 "GNOME Shell composites (_NET_WM_CM_S0)" "$log" "$pid" compositor_running
      # It starts in the overview, which covers every window.
      close_start_up_overview "$log" "$pid"
      ;;
    *)
      fail "unknown window manager '$wm' (HANDREL_WM: one of $WINDOW_MANAGERS)"
      ;;
  esac
}
