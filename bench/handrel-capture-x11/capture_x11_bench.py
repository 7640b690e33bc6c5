"""Side by side, in one run on one headless desktop: handrel's "capture" of
the 1280x800 display and of one application's window, against ImageMagick's
`import` writing the same PNG. Run by run.sh inside scripts/desktop/run.sh.

  capture_x11_bench.py HANDREL REPETITIONS TEST_WINDOW_APP
"""
import json
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

TARGET = "handrel-bench-target"
TARGET_COLOR = (0x33, 0x66, 0xCC)


def wait_for_window(pid, deadline_s=30):
    """The client window id of `pid` once the window manager lists it."""
    end = time.monotonic() + deadline_s
    while time.monotonic() < end:
        listing = subprocess.run(["wmctrl", "-lp"], capture_output=True, text=True).stdout
        for line in listing.splitlines():
            fields = line.split()
            if len(fields) > 2 and fields[2] == str(pid):
                return fields[0]
        time.sleep(0.05)
    sys.exit(f"no window for pid {pid} within {deadline_s} s")


def window_info(window):
    """(parent id or None for the root, absolute x, absolute y) of a window."""
    text = subprocess.run(["xwininfo", "-children", "-id", window], capture_output=True, text=True).stdout
    parent, x, y = None, 0, 0
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("Parent window id:") and "(the root window)" not in line:
            parent = line.split()[3]
        elif line.startswith("Absolute upper-left X:"):
            x = int(line.split()[-1])
        elif line.startswith("Absolute upper-left Y:"):
            y = int(line.split()[-1])
    return parent, x, y


def frame_of(window):
    """The top-level window holding a client (the window manager's frame,
    what import shows) and its absolute position."""
    while True:
        parent, x, y = window_info(window)
        if parent is None:
            return window, x, y
        window = parent


class Helper:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.pending = b""

    def request(self, request, timeout_s=60):
        self.process.stdin.write((json.dumps(request) + "\n").encode())
        self.process.stdin.flush()
        end = time.monotonic() + timeout_s
        while b"\n" not in self.pending:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                sys.exit(f"no reply to {request}")
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                sys.exit("handrel exited")
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return json.loads(line)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def timed(action):
    start = time.perf_counter()
    result = action()
    return (time.perf_counter() - start) * 1000, result


def pixel(path, x, y):
    picture = GdkPixbuf.Pixbuf.new_from_file(path)
    data = picture.get_pixels()
    offset = y * picture.get_rowstride() + x * picture.get_n_channels()
    return tuple(data[offset:offset + 3])


def main():
    handrel, reps, app = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    work = tempfile.mkdtemp(prefix="handrel-capture-bench-")
    argv = ["/usr/bin/python3", app, "--wm-class", TARGET, "--title", TARGET,
            "--color", "#3366cc", "--geometry", "500x400+120+120"]
    entries = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(entries, exist_ok=True)
    with open(os.path.join(entries, TARGET + ".desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Bench target\nExec=true\n"
                    f"StartupWMClass={TARGET}\n")

    apps = [subprocess.Popen(argv)]
    target_window = wait_for_window(apps[0].pid)
    # Others on top of it: the widget factory and a terminal.
    apps.append(subprocess.Popen(["gtk3-widget-factory"], stderr=subprocess.DEVNULL))
    wait_for_window(apps[-1].pid)
    apps.append(subprocess.Popen(["xterm", "-geometry", "80x24+400+300"]))
    wait_for_window(apps[-1].pid)
    frame, frame_x, frame_y = frame_of(target_window)

    helper = Helper(handrel)
    try:
        displays = helper.request({"cmd": "displays"})["displays"]
        display = next(d["id"] for d in displays if d["main"])
        listed = [a["bundle_id"] for a in helper.request({"cmd": "apps"})["apps"] if a.get("bundle_id")]
        # The whole display: every application that has a bundle identifier
        # included (a capture shows only the applications it names).
        kinds = [("display", listed, "root")]
        if TARGET + ".desktop" in listed:
            kinds.append(("window", [TARGET + ".desktop"], frame))
        else:
            print(f"{TARGET} has no bundle identifier here ({listed}): the window case is left out")

        rows = {"display": {"handrel": [], "import": [], "capture_ms": []},
                "window": {"handrel": [], "import": [], "capture_ms": []}}
        for round_ in range(reps + 1):  # the first round warms caches and is dropped
            for kind, include, peer_window in kinds:
                out = os.path.join(work, f"handrel-{kind}.png")
                request = {"cmd": "capture", "display_id": display, "include": include, "out": out,
                           "menu_bar": False}
                ms, reply = timed(lambda: helper.request(request))
                if "capture_ms" not in reply:
                    sys.exit(f"capture failed: {reply}")
                peer_out = os.path.join(work, f"import-{kind}.png")
                peer_ms, _ = timed(lambda: subprocess.run(["import", "-window", peer_window, peer_out],
                                                          check=True))
                if round_:
                    rows[kind]["handrel"].append(ms)
                    rows[kind]["capture_ms"].append(reply["capture_ms"])
                    rows[kind]["import"].append(peer_ms)
    finally:
        helper.close()
        for process in apps:
            process.terminate()
            process.wait(timeout=10)

    print(f"1280x800 display, headless X server, median of {reps} interleaved rounds")
    labels = {"display": "whole display -> PNG", "window": "one application's window -> PNG"}
    for kind, label in ((kind, labels[kind]) for kind, _, _ in kinds):
        handrel_ms = statistics.median(rows[kind]["handrel"])
        capture_ms = statistics.median(rows[kind]["capture_ms"])
        import_ms = statistics.median(rows[kind]["import"])
        print(f"  {label}")
        print(f"    handrel  {handrel_ms:7.1f} ms per request (capture_ms {capture_ms:.0f})")
        print(f"    import   {import_ms:7.1f} ms per run")
        print(f"    handrel / import = {handrel_ms / import_ms:.2f}")

    # Covered parts: the target's window under the terminal shows in
    # handrel's capture, while import shows the terminal there.
    if len(kinds) == 1:
        subprocess.run(["rm", "-rf", work])
        return
    x, y = 400 + 10, 300 + 10
    mine = pixel(os.path.join(work, "handrel-window.png"), x, y)
    theirs = pixel(os.path.join(work, "import-window.png"), x - frame_x, y - frame_y)
    print(f"  covered part of the window at ({x}, {y}): handrel {mine}, import {theirs}"
          f" (the window's own colour is {TARGET_COLOR})")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
