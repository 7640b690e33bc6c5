#!/usr/bin/python3
"""A small GTK 3 window that logs the input it receives, for the input tests.

    input_probe.py LOG [--fullscreen]

One JSON object per line is appended to LOG (flushed at once):
  {"event": "ready", "pid", "pad": [x, y, width, height]}  once shown with
      the keyboard focus, the pad's frame in root coordinates
  {"event": "text", "text"}             the text view's whole text, on change
  {"event": "key", "keyval", "down", "state"}  key presses and releases
  {"event": "press"/"release", "button", "x", "y", "state", "count"}
      button events on the pad (count 2 and 3 for double and triple presses)
  {"event": "motion", "x", "y", "state"}  pointer motion over the pad with a
      button held
  {"event": "scroll", "direction", "x", "y"}  wheel steps over the pad;
      smooth scrolling (Wayland) has direction "smooth" and "dx", "dy"
Coordinates are root coordinates; "state" lists the held modifiers and
buttons ("shift", "control", "mod1", "mod4", "button1"...).

On Wayland a window knows no global coordinates: root coordinates there are
the window's own. With --fullscreen the window covers the whole screen from
its top-left corner, so that they are global again.
"""
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

STATE_NAMES = [
    (Gdk.ModifierType.SHIFT_MASK, "shift"),
    (Gdk.ModifierType.CONTROL_MASK, "control"),
    (Gdk.ModifierType.MOD1_MASK, "mod1"),
    (Gdk.ModifierType.MOD4_MASK, "mod4"),
    (Gdk.ModifierType.BUTTON1_MASK, "button1"),
    (Gdk.ModifierType.BUTTON2_MASK, "button2"),
    (Gdk.ModifierType.BUTTON3_MASK, "button3"),
]
COUNTS = {Gdk.EventType.BUTTON_PRESS: 1, Gdk.EventType._2BUTTON_PRESS: 2, Gdk.EventType._3BUTTON_PRESS: 3}

log = open(sys.argv[1], "a", encoding="utf-8")
fullscreen = "--fullscreen" in sys.argv[2:]


def write(**record):
    log.write(json.dumps(record, ensure_ascii=False) + "\n")
    log.flush()


def state(event):
    return [name for mask, name in STATE_NAMES if event.state & mask]


window = Gtk.Window(title="input probe")
window.set_default_size(600, 400)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
view = Gtk.TextView()
view.set_size_request(600, 150)
box.pack_start(view, False, False, 0)
pad = Gtk.EventBox()
pad.set_size_request(600, 250)
pad.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.BUTTON_RELEASE_MASK
               | Gdk.EventMask.BUTTON_MOTION_MASK | Gdk.EventMask.SCROLL_MASK)
box.pack_start(pad, True, True, 0)
window.add(box)

view.get_buffer().connect(
    "changed", lambda buffer: write(event="text", text=buffer.get_text(*buffer.get_bounds(), True)))
window.connect("key-press-event", lambda w, e: write(
    event="key", keyval=Gdk.keyval_name(e.keyval), down=True, state=state(e)) or False)
window.connect("key-release-event", lambda w, e: write(
    event="key", keyval=Gdk.keyval_name(e.keyval), down=False, state=state(e)) or False)
pad.connect("button-press-event", lambda w, e: write(
    event="press", button=e.button, x=e.x_root, y=e.y_root, state=state(e), count=COUNTS.get(e.type, 0)) or True)
pad.connect("button-release-event", lambda w, e: write(
    event="release", button=e.button, x=e.x_root, y=e.y_root, state=state(e)) or True)
pad.connect("motion-notify-event", lambda w, e: write(
    event="motion", x=e.x_root, y=e.y_root, state=state(e)) or True)


def on_scroll(widget, event):
    record = dict(event="scroll", direction=event.direction.value_nick, x=event.x_root, y=event.y_root)
    if event.direction == Gdk.ScrollDirection.SMOOTH:
        _, record["dx"], record["dy"] = event.get_scroll_deltas()
    write(**record)
    return True


pad.connect("scroll-event", on_scroll)
window.connect("destroy", Gtk.main_quit)


def announce():
    # Asked again until the window has the focus (and covers the screen when
    # asked to): the first key must not go elsewhere. (A Wayland compositor
    # without a keyboard yet marks the window focused all the same.)
    state = window.get_window().get_state()
    if not (window.is_active() or state & Gdk.WindowState.FOCUSED):
        return True
    if fullscreen and not state & Gdk.WindowState.FULLSCREEN:
        return True
    origin = pad.get_window().get_origin()
    allocation = pad.get_allocation()
    write(event="ready", pid=os.getpid(), pad=[origin.x, origin.y, allocation.width, allocation.height])
    return False


def on_map(*_):
    # Once drawn, the pad's place on the screen is final.
    GLib.timeout_add(100, announce)
    return False


window.connect("map-event", on_map)
if fullscreen:
    window.fullscreen()
window.show_all()
view.grab_focus()
Gtk.main()
