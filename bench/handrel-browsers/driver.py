"""Drives build/bin/handrel and a pyatspi walk side by side over Firefox ESR,
Chromium and GTK's widget factory (see README.md). run.sh runs it inside a
fresh headless desktop with Debian's /usr/bin/python3 (which has pyatspi).

  driver.py HANDREL ROUNDS

Every comparison alternates strictly in one process: one handrel request,
then the same work done by pyatspi, ROUNDS times; both clients stay up
across rounds (libatspi keeps its client-side cache warm, as a long-running
tool of a user's would).
"""
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "handrel-atspi"))
from pyatspi_peer import (ENTRIES, LABEL_ROLES, RECORD_LIMIT, TITLE_BEARING, read_value, record,  # noqa: E402
                          roots, text_of, walk)

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
pages = os.path.join(root, "handrel", "tests", "desktop", "pages")
handrel_path, rounds = sys.argv[1], int(sys.argv[2])
# The applications to measure: any of gtk, firefox, chromium (default: all).
only = sys.argv[3].split(",") if len(sys.argv) > 3 else ["gtk", "firefox", "chromium"]


def wanted(name):
    return name in only



class Handrel:
    def __init__(self):
        self.process = subprocess.Popen([handrel_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def timed(self, **request):
        start = time.monotonic()
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        reply = json.loads(self.process.stdout.readline())
        return reply, (time.monotonic() - start) * 1000

    def __call__(self, **request):
        return self.timed(**request)[0]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def poll(ready, seconds, every=0.1):
    """ready()'s first true value within `seconds`, else None."""
    deadline = time.monotonic() + seconds
    while True:
        value = ready()
        if value or time.monotonic() >= deadline:
            return value or None
        time.sleep(every)


def wait_for(what, ready, seconds=90, every=0.1):
    value = poll(ready, seconds, every)
    if value is None:
        raise SystemExit("gave up waiting: " + what)
    return value


# --- the pyatspi side: what a developer would write instead --------------------------------------------------
# The walk, its constants and the match record are bench/handrel-atspi's
# (pyatspi_peer.py): the walk reads what handrel's observation reads of every
# node and descends the same way. The search here also compares the
# placeholder attribute that browsers use ("placeholder").

def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def labels(node, role):
    found = [node.name or "", node.description or ""]
    if role in ENTRIES:
        attributes = node.get_attributes()
        found += [attributes.get("placeholder-text", ""), attributes.get("placeholder", "")]
    if role in LABEL_ROLES:
        found.append(text_of(node))
    if role in TITLE_BEARING:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets() > 0:
                label = relation.getTarget(0)
                found += [label.name or "", text_of(label)]
                break
    return found


def pyatspi_walk(pid):
    start = time.monotonic()
    count = [0]
    for window in roots(application(pid)):
        walk(window, pyatspi.ROLE_APPLICATION, 0, count)
    return count[0], (time.monotonic() - start) * 1000


def pyatspi_find(pid, needle):
    start = time.monotonic()
    count = [0]
    needle = needle.lower()

    def matches(node):
        count[0] += 1
        return any(needle in label.lower() for label in labels(node, node.getRole()) if label)

    found = pyatspi.findAllDescendants(roots(application(pid))[0], matches)
    for node in found[:RECORD_LIMIT]:
        record(node)
    return count[0], len(found), (time.monotonic() - start) * 1000


# --- applications ------------------------------------------------------------------------------------------------

def descendants(pid):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    found = []
    for child, parent in parents.items():
        while parent > 1:
            if parent == pid:
                found.append(child)
                break
            parent = parents.get(parent, 0)
    return found


def naming(text):
    """The processes one of whose arguments contains `text` (the folder of this run's profiles)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                    if any(text.encode() in argument for argument in cmdline.read().split(b"\0")):
                        found.append(int(entry))
            except OSError:
                pass
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def end_tree(pid):
    """SIGTERM to the program, SIGKILL to whatever of its tree is left after 10 s."""
    tree = descendants(pid) + [pid]
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 10
    while any(alive(p) for p in tree) and time.monotonic() < deadline:
        time.sleep(0.05)
    for p in tree:
        if alive(p):
            try:
                os.kill(p, signal.SIGKILL)
            except ProcessLookupError:
                pass


def window_of(handrel, pid):
    return next((w for w in handrel(cmd="windows")["windows"] if w["pid"] == pid), None)


def launch(handrel, bundle_id):
    """handrel's "launch", then until the window is in the accessibility tree; pid, window, times (ms)."""
    reply, launch_ms = handrel.timed(cmd="launch", bundle_id=bundle_id)
    start = time.monotonic()
    pid = reply.get("pid") or wait_for("the application list names " + bundle_id, lambda: next(
        (a["pid"] for a in handrel(cmd="apps")["apps"] if a["bundle_id"] == bundle_id), 0))
    window = wait_for("a window of " + bundle_id, lambda: window_of(handrel, pid))
    wait_for("the accessible window of " + bundle_id, lambda: any(
        e["role"] == "AXWindow" for e in handrel(cmd="ax", pid=pid, max=1)["elements"]))
    return pid, window, launch_ms, (time.monotonic() - start) * 1000


def find_on_screen(handrel, pid, window, role, name):
    reply = handrel(cmd="find", pid=pid, hwnd=window["id"], roles=[role], name=name, exact=True)
    return reply if reply.get("total") and not reply["elements"][0]["offscreen"] else None


def open_page(handrel, pid, window, page, role, name):
    """The address typed into the address bar, until the page's marker is found with a box (the address
    typed again when the page has not come after 20 s: keys can be lost to a busy browser); ms."""
    start = time.monotonic()
    for _ in range(3):
        handrel(cmd="key", key="l", mods=["ctrl"], pid=pid)
        handrel(cmd="type", text="file://" + os.path.join(pages, page), pid=pid)
        handrel(cmd="key", key="return", pid=pid)
        if poll(lambda: find_on_screen(handrel, pid, window, role, name), 20, every=0.05):
            return (time.monotonic() - start) * 1000
        print("(%s did not come in 20 s, window title %r: typed again)" % (page, window_of(handrel, pid)["title"]))
    raise SystemExit("%s did not open" % page)


# --- reports -----------------------------------------------------------------------------------------------------

def median(values):
    return statistics.median(values)


def compare(handrel, pid, window, title, search):
    """"ax" against the pyatspi walk, "find" by name against the pyatspi search, alternating."""
    ax_ms, find_ms, walk_ms, search_ms, records, totals, cuts = [], [], [], [], [], [], 0
    # One round untimed: a page just shown may still be filling its tree.
    handrel(cmd="ax", pid=pid, max=5000)
    pyatspi_walk(pid)
    for _ in range(rounds):
        reply, ms = handrel.timed(cmd="ax", pid=pid, max=5000)
        ax_ms.append(ms)
        cuts += reply["cut"]
        records.append(len(reply["elements"]))
        nodes, ms = pyatspi_walk(pid)
        walk_ms.append(ms)
        found, ms = handrel.timed(cmd="find", pid=pid, hwnd=window["id"], name=search)
        find_ms.append(ms)
        totals.append(found["total"])
        visited, matches, ms = pyatspi_find(pid, search)
        search_ms.append(ms)
    print("\n%s: pyatspi walks %d nodes, \"ax\" gives %s records (cut in %d of %d rounds); search %r: pyatspi "
          "finds %d of %d nodes, handrel %s" % (title, nodes, "/".join(map(str, records)), cuts, rounds, search,
                                                matches, visited, "/".join(map(str, totals))))
    print("  %-28s %9s %9s %9s %9s %9s %9s" % ("ms, %d rounds" % rounds, "handrel", "pyatspi", "speed-up",
                                               "fastest", "fastest", "speed-up"))
    for name, ours, theirs in (("observation (\"ax\")", ax_ms, walk_ms), ("search by name (\"find\")", find_ms,
                                                                           search_ms)):
        print("  %-28s %9.1f %9.1f %8.1fx %9.1f %9.1f %8.1fx" % (
            name, median(ours), median(theirs), median(theirs) / median(ours), min(ours), min(theirs),
            min(theirs) / min(ours)))
    print("  rounds: ax %s | walk %s | find %s | search %s" % tuple(
        " ".join("%.0f" % v for v in values) for values in (ax_ms, walk_ms, find_ms, search_ms)))


def form_steps(handrel, pid, window):
    """Each operation of the browser tests on the form page: median ms and how many rounds answered ok."""
    steps = {}

    def note(step, ms, ok):
        times, oks = steps.setdefault(step, ([], [0]))
        times.append(ms)
        oks[0] += bool(ok)

    def find(role, name):
        return handrel.timed(cmd="find", pid=pid, hwnd=window["id"], roles=[role], name=name, exact=True)

    for k in range(rounds):
        reply, ms = handrel.timed(cmd="ax", pid=pid, max=2000)
        note("ax", ms, not reply["cut"])
        button = next((e for e in reply["elements"] if e["role"] == "AXButton" and e["title"] == "Greet"), None)
        for role, name in (("AXTextField", "Your name"), ("AXButton", "Greet"), ("AXCheckBox", "Subscribe"),
                           ("AXLink", "Details")):
            found, ms = find(role, name)
            note("find (one control)", ms, found.get("total") == 1)
        field, _ = find("AXTextField", "Your name")
        text = "Ada %d" % k
        reply, ms = handrel.timed(cmd="set_value", pid=pid, h=field["elements"][0]["h"], text=text)
        note("set_value", ms, reply.get("ok"))
        if button:
            reply, ms = handrel.timed(cmd="press", pid=pid, index=button["i"])
            note("press", ms, reply.get("ok"))
        found, _ = find("AXButton", "Greet")
        reply, ms = handrel.timed(cmd="act", pid=pid, h=found["elements"][0]["h"], action="press")
        note("act press", ms, reply.get("ok"))
        box, _ = find("AXCheckBox", "Subscribe")
        for action in ("check", "uncheck"):
            reply, ms = handrel.timed(cmd="act", pid=pid, h=box["elements"][0]["h"], action=action)
            note("act " + action, ms, reply.get("ok"))
    print("  " + "; ".join("%s %.1f (ok %d/%d)" % (step, median(times), oks[0], len(times))
                           for step, (times, oks) in steps.items()))


def bench_browser(name, bundle_id):
    profiles = tempfile.mkdtemp(prefix="bench-profiles-", dir=os.environ.get("XDG_CACHE_HOME"))
    subprocess.run(["bash", os.path.join(root, "scripts", "desktop", "browser-entries.sh"), profiles], check=True)
    handrel = Handrel()
    pid = 0
    try:
        pid, window, launch_ms, ready_ms = launch(handrel, bundle_id)
        print("\n== %s" % name)
        print("launch %.0f ms (the reply), then %.0f ms until its window is in the accessibility tree" %
              (launch_ms, ready_ms))
        opened = open_page(handrel, pid, window, "form.html", "AXButton", "Greet")
        print("form page opened by typing its address: %.0f ms" % opened)
        print("the test's steps on the form page, median ms of %d rounds:" % rounds)
        form_steps(handrel, pid, window)
        for page, marker, search, title in (
                ("links.html", "handrel 300 links", "link 29", "300-link page"),
                ("objects.html", "handrel 2000 objects", "button 23", "2,000-object page")):
            opened = open_page(handrel, pid, window, page, "AXHeading", marker)
            print("\n%s opened by typing its address: %.0f ms" % (title, opened))
            compare(handrel, pid, window, "%s, %s" % (name, title), search)
    finally:
        handrel.close()
        for p in [pid] + naming(profiles):
            if p:
                end_tree(p)
        subprocess.run(["rm", "-rf", profiles])


def bench_widget_factory():
    factory = subprocess.Popen(["gtk3-widget-factory"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    handrel = Handrel()
    try:
        window = wait_for("the widget factory's window", lambda: window_of(handrel, factory.pid))
        wait_for("the widget factory's accessible window", lambda: handrel(cmd="ax", pid=factory.pid)["elements"])
        print("\n== GTK 3 widget factory")
        compare(handrel, factory.pid, window, "widget factory", "checkbutton")
    finally:
        handrel.close()
        factory.terminate()
        factory.wait(timeout=10)


def main():
    print("handrel %s, %d rounds; load average %s" % (handrel_path, rounds, open("/proc/loadavg").read().split()[0]))
    if wanted("gtk"):
        bench_widget_factory()
    if wanted("firefox"):
        bench_browser("Firefox ESR", "firefox-esr.desktop")
    if wanted("chromium"):
        bench_browser("Chromium", "chromium.desktop")
    print("\nload average at the end %s" % open("/proc/loadavg").read().split()[0])


main()
