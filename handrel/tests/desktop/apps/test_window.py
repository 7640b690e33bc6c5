#!/usr/bin/python3
"""A small GTK 3 application for the desktop tests: one window of a solid
colour at a chosen place, optionally showing lines of text, or a dock panel
along the top of the screen that reserves a strut.

  test_window.py --title T --color '#rrggbb' --geometry WxH+X+Y [--text 'line\\nline'] [--menu] [--fixed]
  test_window.py --dock HEIGHT --color '#rrggbb'

--wm-class NAME sets both parts of WM_CLASS on X11, the application id on
Wayland (to match a desktop entry's StartupWMClass); --menu adds a menu bar
with "File" and "Edit"; --fixed makes the window's size fixed (not
resizable).
"""
import argparse
import ctypes
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401


def set_property(xid, name, type_name, format_, data, count):
    """Sets a property on a window through an X connection of its own (GDK's
    property calls are not reachable from Python)."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                     ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    xlib.XChangeProperty(display, xid, xlib.XInternAtom(display, name.encode(), 0),
                         xlib.XInternAtom(display, type_name.encode(), 0), format_, 0, data, count)
    xlib.XSync(display, 0)
    xlib.XCloseDisplay(display)


def set_cardinals(xid, name, values):
    set_property(xid, name, "CARDINAL", 32, (ctypes.c_long * len(values))(*values), len(values))


def set_wm_class(xid, wm_class):
    data = (wm_class + "\0" + wm_class + "\0").encode()
    set_property(xid, "WM_CLASS", "STRING", 8, ctypes.c_char_p(data), len(data))


def parse_geometry(text):
    size, _, rest = text.partition("+")
    width, height = (int(v) for v in size.split("x"))
    x, y = (int(v) for v in rest.split("+"))
    return width, height, x, y


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="test window")
    parser.add_argument("--color", default="#3366cc")
    parser.add_argument("--geometry", default="400x300+100+100")
    parser.add_argument("--text", default="")
    parser.add_argument("--dock", type=int, default=0)
    parser.add_argument("--wm-class", dest="wm_class", default="")
    parser.add_argument("--menu", action="store_true")
    parser.add_argument("--fixed", action="store_true")
    args = parser.parse_args()
    x11 = isinstance(Gdk.Display.get_default(), GdkX11.X11Display)
    if args.wm_class and not x11:
        # On Wayland the application id (GTK's program name) is what a
        # compositor matches to a desktop entry's StartupWMClass.
        GLib.set_prgname(args.wm_class)

    window = Gtk.Window(title=args.title)
    css = Gtk.CssProvider()
    css.load_from_data(
        ("window { background-color: %s; }\n"
         "label { color: #000000; background-color: #ffffff; font-size: 28px; padding: 8px; }"
         % args.color).encode())
    Gtk.StyleContext.add_provider_for_screen(
        Gdk.Screen.get_default(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)

    if args.dock:
        screen_width = Gdk.Display.get_default().get_monitor(0).get_geometry().width
        window.set_type_hint(Gdk.WindowTypeHint.DOCK)
        window.set_decorated(False)
        window.set_default_size(screen_width, args.dock)
        window.move(0, 0)

        def reserve_strut(widget):
            xid = widget.get_window().get_xid()
            strut = [0, 0, args.dock, 0, 0, 0, 0, 0, 0, screen_width - 1, 0, 0]
            set_cardinals(xid, "_NET_WM_STRUT_PARTIAL", strut)
            set_cardinals(xid, "_NET_WM_STRUT", strut[:4])

        window.connect("realize", reserve_strut)
    else:
        width, height, x, y = parse_geometry(args.geometry)
        if args.fixed:
            window.set_size_request(width, height)
            window.set_resizable(False)
        else:
            window.set_default_size(width, height)
        window.move(x, y)
        outer = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
        if args.menu:
            bar = Gtk.MenuBar()
            for title in ("File", "Edit"):
                item = Gtk.MenuItem(label=title)
                menu = Gtk.Menu()
                menu.append(Gtk.MenuItem(label="Close"))
                item.set_submenu(menu)
                bar.append(item)
            outer.pack_start(bar, False, False, 0)
        if args.text:
            box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12)
            box.set_halign(Gtk.Align.START)
            box.set_valign(Gtk.Align.START)
            box.set_margin_start(16)
            box.set_margin_top(16)
            for line in args.text.split("\n"):
                box.pack_start(Gtk.Label(label=line, xalign=0), False, False, 0)
            outer.pack_start(box, False, False, 0)
        window.add(outer)

    window.connect("destroy", Gtk.main_quit)
    if args.wm_class and x11:
        # Once realized, before it is mapped. (GTK's own --class option is
        # taken from the arguments when GTK starts.)
        window.realize()
        set_wm_class(window.get_window().get_xid(), args.wm_class)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
