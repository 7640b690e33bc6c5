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
searches the active frame as handrel's "find" by name does, with
pyatspi.utils.findAllDescendants: every node below the frame, whatever its
state; a node matches when one of its labels contains NAME
(case-insensitive): its name, description, placeholder (object attribute),
the text of a label, and for entries, check boxes, radio buttons, combo
boxes and sliders the name and text of the node that labels it; for the
first 50 matches it then reads what handrel's match record holds (role,
states, localized role name, accessible id, process, extents, text or value).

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


LABEL_ROLES = {pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_CAPTION, pyatspi.ROLE_PARAGRAPH,
               pyatspi.ROLE_ACCELERATOR_LABEL}
TITLE_BEARING = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX,
                 pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_TOGGLE_BUTTON}
RECORD_LIMIT = 50


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return ""


def labels(node, role):
    found = [node.name or "", node.description or ""]
    if role in ENTRIES:
        found.append(node.get_attributes().get("placeholder-text", ""))
    if role in LABEL_ROLES:
        found.append(text_of(node))
    if role in TITLE_BEARING:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets() > 0:
                label = relation.getTarget(0)
                found += [label.name or "", text_of(label)]
                break
    return found


def record(node):
    role = node.getRole()
    states = node.getState()
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (role, node.name, node.description, node.getLocalizedRoleName(), node.get_accessible_id(),
            node.get_process_id(), states.contains(pyatspi.STATE_ENABLED), tuple(extents),
            None if role == pyatspi.ROLE_PASSWORD_TEXT else read_value(node))


def find(root, needle, count):
    def matches(node):
        count[0] += 1
        return any(needle in label.lower() for label in labels(node, node.getRole()) if label)

    found = pyatspi.findAllDescendants(root, matches)
    return [record(node) for node in found[:RECORD_LIMIT]], len(found)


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
            count = [0]
            start = time.monotonic()
            _, total = find(roots(app)[0], needle, count)
            print("nodes %d found %d ms %.1f" % (count[0], total, (time.monotonic() - start) * 1000), flush=True)


if __name__ == "__main__":
    main()
