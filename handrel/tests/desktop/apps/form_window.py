#!/usr/bin/python3
"""A small GTK 3 form for the accessibility tests: a menu bar (File, Edit,
View with a check item), a name entry with a placeholder, a password entry,
a check box, a button that counts its clicks into a label, and a multi-line
text view, in a window of a fixed size at a fixed place.

  form_window.py --title T
"""
import argparse

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def menu(bar, title, items):
    top = Gtk.MenuItem(label=title)
    sub = Gtk.Menu()
    for item in items:
        sub.append(item)
    top.set_submenu(sub)
    bar.append(top)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="handrel form")
    args = parser.parse_args()

    window = Gtk.Window(title=args.title)
    window.set_default_size(520, 420)
    window.move(120, 90)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    window.add(box)

    bar = Gtk.MenuBar()
    menu(bar, "File", [Gtk.MenuItem(label="Open"), Gtk.MenuItem(label="Save")])
    menu(bar, "Edit", [Gtk.MenuItem(label="Copy"), Gtk.MenuItem(label="Paste")])
    menu(bar, "View", [Gtk.CheckMenuItem(label="Show grid")])
    box.pack_start(bar, False, False, 0)

    name = Gtk.Entry()
    name.set_placeholder_text("Your name")
    box.pack_start(name, False, False, 0)
    secret = Gtk.Entry()
    secret.set_visibility(False)
    box.pack_start(secret, False, False, 0)

    box.pack_start(Gtk.CheckButton(label="Subscribe"), False, False, 0)
    count = Gtk.Label(label="count 0")
    button = Gtk.Button(label="Count")
    clicks = [0]

    def on_click(_):
        clicks[0] += 1
        count.set_text("count %d" % clicks[0])

    button.connect("clicked", on_click)
    box.pack_start(button, False, False, 0)
    box.pack_start(count, False, False, 0)

    notes = Gtk.TextView()
    notes.get_buffer().set_text("first line\nsecond line")
    box.pack_start(notes, True, True, 0)

    window.show_all()
    Gtk.main()


main()
