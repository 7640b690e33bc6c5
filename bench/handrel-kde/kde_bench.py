"""Side by side, in one run on one headless KWin session (KDE Plasma's
Wayland compositor): handrel's "windows", "type" and "capture" against the
raw KWin calls a user's program would make instead. Run by run.sh inside
scripts/desktop/run.sh (HANDREL_DESKTOP_SESSION=kde).

  kde_bench.py HANDREL ROUNDS APPS_FOLDER

windows: 10 GTK windows on Wayland and 10 xterms under Xwayland; handrel's
  request to a running helper, against one raw KWin script run over D-Bus
  (loadScript, start, the script's callDBus answer with its JSON list,
  unloadScript) listing the same facts.
type: 200 mixed code points (Hangul, emoji with ZWJ and skin tone, a
  combining accent, ASCII) into a GTK 3 entry, read back from the entry's
  own log: every one must arrive. Against the raw clipboard route: wl-copy
  of the whole text, then Ctrl+V alone (handrel's "key"), with no typing
  pace, no keys for the ASCII and no clipboard kept for the user.
capture: the 1280x800 display with every application included, and with one
  application, as PNG files; against the raw ScreenShot2 CaptureArea of the
  display (pixels through a pipe, no PNG), called by a copy of Python that a
  grant entry of its own names.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import gi

from gi.repository import Gio, GLib  # noqa: E402

helper_path, rounds, apps = sys.argv[1], int(sys.argv[2]), sys.argv[3]
PYTHON = "/usr/bin/python3"
children = []


def start(argv):
    child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(child)
    return child


class Helper:
    def __init__(self):
        self.process = subprocess.Popen([helper_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def request(self, **request):
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def wait(predicate, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def median_ms(values):
    return statistics.median(values) * 1000


# ---- the raw KWin script call -------------------------------------------------
SINK = ('<node><interface name="org.bench.Answer"><method name="Push">'
        '<arg type="s" direction="in"/></method></interface></node>')
LIST_JS = """
const out = workspace.clientList().sort((a, b) => b.stackingOrder - a.stackingOrder).map(c => {
  const g = c.frameGeometry;
  return {id: String(c.internalId), pid: c.pid, caption: String(c.caption), layer: c.layer,
          frame: [g.x, g.y, g.width, g.height]};
});
callDBus(BUS, "/org/bench/Answer", "org.bench.Answer", "Push", JSON.stringify(out));
"""


class RawScripts:
    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.answers = []
        self.bus.register_object("/org/bench/Answer", Gio.DBusNodeInfo.new_for_xml(SINK).interfaces[0],
                                 self.on_call, None, None)
        self.folder = tempfile.mkdtemp(dir=os.environ["XDG_RUNTIME_DIR"])
        self.count = 0

    def on_call(self, conn, sender, path, iface, method, params, invocation):
        self.answers.append(params.unpack()[0])
        invocation.return_value(None)

    def call(self, *args):
        return self.bus.call_sync("org.kde.KWin", *args, None, Gio.DBusCallFlags.NONE, 5000, None)

    def list_windows(self):
        self.count += 1
        name = "bench-%d-%d" % (os.getpid(), self.count)
        path = os.path.join(self.folder, name + ".js")
        with open(path, "w") as f:
            f.write(LIST_JS.replace("BUS", json.dumps(self.bus.get_unique_name())))
        self.answers.clear()
        self.call("/Scripting", "org.kde.kwin.Scripting", "loadScript", GLib.Variant("(ss)", (path, name)))
        self.call("/Scripting", "org.kde.kwin.Scripting", "start", None)
        end = time.monotonic() + 5
        context = GLib.MainContext.default()
        while not self.answers and time.monotonic() < end:
            context.iteration(True)
        self.call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", GLib.Variant("(s)", (name,)))
        os.unlink(path)
        return len(json.loads(self.answers[0])) if self.answers else 0


# ---- the raw ScreenShot2 call, from a granted copy of Python -----------------
SCREENSHOT = r"""
import os, sys, threading, time
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
x, y, w, h, n = (int(v) for v in sys.argv[1:6])
for _ in range(n):
    r, wfd = os.pipe()
    data = bytearray()
    def drain():
        while True:
            b = os.read(r, 1 << 20)
            if not b: break
            data.extend(b)
    t0 = time.perf_counter()
    reader = threading.Thread(target=drain, daemon=True); reader.start()
    fds = Gio.UnixFDList.new(); index = fds.append(wfd); os.close(wfd)
    options = {"include-cursor": GLib.Variant("b", False), "native-resolution": GLib.Variant("b", True)}
    try:
        bus.call_with_unix_fd_list_sync("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
            "CaptureArea", GLib.Variant("(iiuua{sv}h)", (x, y, w, h, options, index)), GLib.VariantType("(a{sv})"),
            0, 10000, fds, None)
    except GLib.Error as error:
        print(error.message, file=sys.stderr)
        os._exit(1)
    del fds
    reader.join(); os.close(r)
    print("%.6f %d" % (time.perf_counter() - t0, len(data)), flush=True)
"""


def granted_python():
    """A copy of the interpreter under a path of its own, with a grant entry
    naming it (the system's python3.11.desktop names /usr/bin/python3.11 and
    would be taken first)."""
    runtime = os.environ["XDG_RUNTIME_DIR"]
    copy = os.path.join(runtime, "bench-python3")
    shutil.copy(os.path.realpath(PYTHON), copy)
    folder = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "handrel-bench-python.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=bench\nExec=%s\nNoDisplay=true\n"
                "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n" % copy)
    script = os.path.join(runtime, "bench-screenshot.py")
    with open(script, "w") as f:
        f.write(SCREENSHOT)
    return copy, script


def raw_captures(python, script, box, n):
    end = time.monotonic() + 10
    while True:  # KWin reads the new entry about a second after it is written
        done = subprocess.run([python, script, *map(str, box), "1"], capture_output=True, text=True)
        if done.returncode == 0 or time.monotonic() > end:
            break
        time.sleep(0.2)
    out = subprocess.run([python, script, *map(str, box), str(n)], capture_output=True, text=True, check=True).stdout
    return [(float(line.split()[0]), int(line.split()[1])) for line in out.split("\n") if line]


# ---- the desktop ---------------------------------------------------------------
def window_ids(helper):
    return helper.request(cmd="windows")["windows"]


def main():
    entries = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(entries, exist_ok=True)
    for k in range(10):
        app_id = "handrel-bench-gtk-%d" % k
        with open(os.path.join(entries, app_id + ".desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Bench %d\nExec=%s %s/test_window.py --wm-class %s\n"
                    % (k, PYTHON, apps, app_id))
        start([PYTHON, apps + "/test_window.py", "--wm-class", app_id, "--title", "bench gtk %d" % k,
               "--color", "#%02x66cc" % (k * 20), "--text", "bench window %d" % k])
        start(["xterm", "-T", "bench xterm %d" % k, "-geometry", "40x10+%d+%d" % (k * 40, k * 30)])
    helper = Helper()
    if not wait(lambda: len(window_ids(helper)) >= 20, 60):
        sys.exit("the 20 windows did not show")

    # windows
    raw = RawScripts()
    times = {"handrel windows (running helper)": [], "raw KWin script (load, start, answer, unload)": []}
    counts = {}
    for _ in range(rounds):
        t0 = time.perf_counter()
        counts["handrel windows (running helper)"] = len(window_ids(helper))
        times["handrel windows (running helper)"].append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        counts["raw KWin script (load, start, answer, unload)"] = raw.list_windows()
        times["raw KWin script (load, start, answer, unload)"].append(time.perf_counter() - t0)
    print("windows: %d rounds, medians (min..max)" % rounds)
    for name, values in times.items():
        print("  %-48s %7.2f ms  (%.2f..%.2f)  %d windows" % (name, median_ms(values), min(values) * 1000,
                                                            max(values) * 1000, counts[name]))

    # type
    log = tempfile.NamedTemporaryFile(delete=False, suffix=".log").name
    probe = start([PYTHON, apps + "/entry_probe.py", log, "--gtk", "3"])
    if not wait(lambda: '"ready"' in open(log).read()):
        sys.exit("the entry probe did not show")
    wait(lambda: any(w["pid"] == probe.pid for w in window_ids(helper)))
    text = ("한글 입력 abc XYZ 😀 👩\u200d💻 👍🏽 e\u0301 ü " * 20)[:200]

    def last_text():
        lines = [json.loads(line) for line in open(log) if line.strip()]
        texts = [r["text"] for r in lines if r.get("event") == "text"]
        return texts[-1] if texts else ""

    def clear():
        helper.request(cmd="activate", pid=probe.pid)
        helper.request(cmd="key", key="a", mods=["ctrl"], pid=probe.pid)
        helper.request(cmd="key", key="backspace", pid=probe.pid)
        wait(lambda: last_text() == "", 5)

    typing = {"handrel type (200 code points)": [], "raw: wl-copy + Ctrl+V only": []}
    arrived = {name: 0 for name in typing}
    for _ in range(max(3, rounds // 6)):
        clear()
        t0 = time.perf_counter()
        helper.request(cmd="type", text=text, pid=probe.pid)
        ok = wait(lambda: last_text() == text, 15)
        typing["handrel type (200 code points)"].append(time.perf_counter() - t0)
        arrived["handrel type (200 code points)"] += ok
        clear()
        t0 = time.perf_counter()
        subprocess.run(["wl-copy", "--type", "text/plain;charset=utf-8", text], check=True)
        helper.request(cmd="key", key="v", mods=["ctrl"], pid=probe.pid)
        ok = wait(lambda: last_text() == text, 15)
        typing["raw: wl-copy + Ctrl+V only"].append(time.perf_counter() - t0)
        arrived["raw: wl-copy + Ctrl+V only"] += ok
    print("type: %d rounds, medians (min..max), %d code points" % (len(typing["raw: wl-copy + Ctrl+V only"]),
                                                                 len(text)))
    for name, values in typing.items():
        print("  %-48s %7.1f ms  (%.1f..%.1f)  whole in %d of %d" % (name, median_ms(values), min(values) * 1000,
                                                                    max(values) * 1000, arrived[name], len(values)))

    # capture
    display = next(d for d in helper.request(cmd="displays")["displays"] if d["main"])
    bundles = [a["bundle_id"] for a in helper.request(cmd="apps")["apps"] if a.get("bundle_id")]
    out = os.path.join(os.environ["XDG_RUNTIME_DIR"], "bench-capture.png")
    captures = {"handrel capture, every application (PNG)": [], "handrel capture, one application (PNG)": []}
    inside = {name: [] for name in captures}
    for _ in range(rounds):
        for name, include in (("handrel capture, every application (PNG)", bundles),
                              ("handrel capture, one application (PNG)", ["handrel-bench-gtk-0.desktop"])):
            t0 = time.perf_counter()
            reply = helper.request(cmd="capture", display_id=display["id"], include=include, menu_bar=False, out=out)
            captures[name].append(time.perf_counter() - t0)
            inside[name].append(reply.get("capture_ms", 0) / 1000)
    python, script = granted_python()
    raw_shots = raw_captures(python, script, display["box"], rounds)
    print("capture: %d rounds, medians (min..max), %d windows on screen" % (rounds, len(window_ids(helper))))
    for name, values in captures.items():
        print("  %-48s %7.1f ms  (%.1f..%.1f)  %.1f ms of it in the helper" % (
            name, median_ms(values), min(values) * 1000, max(values) * 1000, median_ms(inside[name])))
    seconds = [s for s, _ in raw_shots]
    print("  %-48s %7.1f ms  (%.1f..%.1f)  %d bytes" % ("raw ScreenShot2 CaptureArea (pixels, no PNG)",
                                                       median_ms(seconds), min(seconds) * 1000,
                                                       max(seconds) * 1000, raw_shots[0][1]))
    helper.close()
    os.unlink(log)


try:
    main()
finally:
    for child in children:
        child.kill()
        child.wait()
