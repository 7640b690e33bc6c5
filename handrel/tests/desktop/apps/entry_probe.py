#!/usr/bin/python3
"""A window with one focused text entry, in GTK 3 or GTK 4, that logs the
entry's text, for the typing tests.

    entry_probe.py LOG --gtk 3|4

One JSON object per line is appended to LOG (flushed at once):
  {"event": "ready", "pid", "gtk"}  once the window is shown
  {"event": "text", "text"}         the entry's whole text, on change
"""
import json
import os
import sys

import gi

version = sys.argv[sys.argv.index("--gtk") + 1] if "--gtk" in sys.argv else "3"
gi.require_version("Gtk", version + ".0")
from gi.repository import GLib, Gtk  # noqa: E402

log = open(sys.argv[1], "a", encoding="utf-8")


def write(**record):
    log.write(json.dumps(record, ensure_ascii=False) + "\n")
    log.flush()


def announce():
    write(event="ready", pid=os.getpid(), gtk=int(version))
    return False


entry = Gtk.Entry()
entry.connect("changed", lambda e: write(event="text", text=e.get_text()))
if version == "3":
    window = Gtk.Window(title="entry probe")
    window.set_default_size(500, 80)
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: GLib.timeout_add(100, announce) and False)
    window.show_all()
    entry.grab_focus()
    Gtk.main()
else:
    loop = GLib.MainLoop()
    window = Gtk.Window(title="entry probe")
    window.set_default_size(500, 80)
    window.set_child(entry)
    window.connect("close-request", lambda *_: loop.quit() or False)
    window.connect("map", lambda *_: GLib.timeout_add(100, announce))
    window.present()
    entry.grab_focus()
    loop.run()
