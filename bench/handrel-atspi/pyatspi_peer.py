"""What a developer would write instead of handrel's "ax" and "find": a
pyatspi walk of an application's windows (Debian's python3-pyatspi, run with
/usr/bin/python3).

  pyatspi_peer.py walk PID ROUNDS        the observation's walk
  pyatspi_peer.py find PID NAME ROUNDS   search the active window by name

"walk" reads what handrel's observation reads of every node: role, name,
description, states, extents and children, and for every node that is shown
with a non-empty frame its text or value (and the object attributes of text
entries, where the placeholder is); it
descends into the active frame and the application's other (non-frame)
windows, and into menus only when open, as the observation does. "find"
reads role, name and description of every node of the active frame and
collects those whose name or description contains NAME (case-insensitive),
like pyatspi.utils.findAllDescendants with that predicate.

Each round prints "nodes N ms T" on one line (wall time of the round).
"""
import sys
import time

import pyatspi

MENU_ITEMS = {pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM}
ENTRIES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX}
WINDOWS = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_WINDOW}


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    raise SystemExit("no accessible application with pid %d" % pid)


def roots(app):
    windows = [w for w in app if w is not None and w.getRole() in WINDOWS]
    shown = [w for w in windows if w.getState().contains(pyatspi.STATE_SHOWING)]
    active = [w for w in shown if w.getState().contains(pyatspi.STATE_ACTIVE)]
    primary = active[:1] or shown[:1]
    return primary + [w for w in shown if w not in primary and w.getRole() != pyatspi.ROLE_FRAME]


def read_value(node):
    try:
        value = node.queryValue()
        return value.currentValue
    except NotImplementedError:
        pass
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return None


def walk(node, parent_role, depth, count):
    if depth > 40:
        return
    count[0] += 1
    role = node.getRole()
    node.name
    node.description
    states = node.getState()
    try:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        w = h = 0
    if w > 0 and h > 0 and states.contains(pyatspi.STATE_SHOWING):
        read_value(node)
        if role in ENTRIES:
            node.getAttributes()  # the placeholder text
    if role in MENU_ITEMS and parent_role == pyatspi.ROLE_MENU_BAR and not states.contains(pyatspi.STATE_SELECTED):
        return
    for child in node:
        if child is not None:
            walk(child, role, depth + 1, count)


def find(node, needle, depth, found, count):
    if depth > 40:
        return
    count[0] += 1
    node.getRole()
    if needle in (node.name or "").lower() or needle in (node.description or "").lower():
        found.append(node)
    for child in node:
        if child is not None:
            find(child, needle, depth + 1, found, count)


def main():
    mode, pid = sys.argv[1], int(sys.argv[2])
    app = application(pid)
    if mode == "walk":
        for _ in range(int(sys.argv[3])):
            count = [0]
            start = time.monotonic()
            for root in roots(app):
                walk(root, pyatspi.ROLE_APPLICATION, 0, count)
            print("nodes %d ms %.1f" % (count[0], (time.monotonic() - start) * 1000), flush=True)
    else:
        needle = sys.argv[3].lower()
        for _ in range(int(sys.argv[4])):
            count, found = [0], []
            start = time.monotonic()
            find(roots(app)[0], needle, 0, found, count)
            print("nodes %d found %d ms %.1f" % (count[0], len(found), (time.monotonic() - start) * 1000), flush=True)


main()
