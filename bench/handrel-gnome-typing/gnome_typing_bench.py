#!/usr/bin/python3
"""Typing benchmark on GNOME's Wayland session (run it through run.sh).

    gnome_typing_bench.py HANDREL APPS_DIR [REPETITIONS]

Types the same 200 code points (Hangul, emoji with ZWJ and skin tone, a
combining accent, ASCII) into the project's GTK 3 probe (a text view) and
GTK 4 entry probe (handrel/tests/desktop/apps/), which log their text, and
ten short lines with emoji into the GTK 3 text view, with each typist in turn, and reports per typist and toolkit: whether every code
point arrived, the time until the text was there, and whether the user's
clipboard was the same afterwards; then the time of "idle" requests. See
README.md.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

HANDREL, APPS = sys.argv[1:3]
REPS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
UNIT = "한글 입력 abc XYZ 😀 👩\u200d💻 👍🏽 e\u0301 ü "
TEXT = (UNIT * 20)[:200]
# Ten lines, each a piece of its own to paste (the Return between them is a key).
LINES = "줄 😀 line\n" * 10
USER_CLIPBOARD = "the user's own copy"
RD, SC = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.ScreenCast"
CTRL, V = 29, 47  # evdev KEY_LEFTCTRL, KEY_V


class Probe:
    """A probe window with its log; ended by pid."""

    def __init__(self, script, *arguments):
        fd, self.log = tempfile.mkstemp(prefix="handrel-gnome-typing-")
        os.close(fd)
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(APPS, script), self.log, *arguments],
                                        stdin=subprocess.DEVNULL)
        if not self.wait_for(lambda r: r["event"] == "ready", 60):
            self.close()
            raise SystemExit("the probe window never showed")

    def records(self):
        # Whole lines only: the probe may be writing the last one.
        with open(self.log, "rb") as log:
            lines = log.read().split(b"\n")[:-1]
        return [json.loads(line) for line in lines if line.strip()]

    def wait_for(self, match, seconds, every=0.05):
        deadline = time.monotonic() + seconds
        while True:
            for record in self.records():
                if match(record):
                    return record
            if time.monotonic() > deadline:
                return None
            time.sleep(every)

    def text(self):
        texts = [r["text"] for r in self.records() if r["event"] == "text"]
        return texts[-1] if texts else ""

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        os.remove(self.log)


class Helper:
    """build/bin/handrel over its standard input and output."""

    def __init__(self):
        self.process = subprocess.Popen([HANDREL], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
        self.next_id = 1

    def request(self, command):
        command["id"] = self.next_id
        self.next_id += 1
        self.process.stdin.write(json.dumps(command, ensure_ascii=False) + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def close(self):
        self.process.stdin.close()
        self.process.wait(10)


class RemoteDesktop:
    """A remote desktop session of the peers' own, on a bus connection of its own."""

    def __init__(self):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            os.environ["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.path = self.call(RD, "/org/gnome/Mutter/RemoteDesktop", RD, "CreateSession")[0]
        sid = self.call(RD, self.path, "org.freedesktop.DBus.Properties", "Get",
                        GLib.Variant("(ss)", (RD + ".Session", "SessionId")))[0]
        cast = self.call(SC, "/org/gnome/Mutter/ScreenCast", SC, "CreateSession",
                         GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", sid)},)))[0]
        self.call(SC, cast, SC + ".Session", "RecordMonitor", GLib.Variant("(sa{sv})", ("", {})))
        self.session("Start")
        # The session's keyboard comes with its first key, which is lost.
        self.key(0, True)
        self.key(0, False)
        time.sleep(0.2)

    def call(self, destination, path, interface, method, parameters=None):
        return self.bus.call_sync(destination, path, interface, method, parameters, None, 0, 10000, None).unpack()

    def session(self, method, parameters=None):
        return self.call(RD, self.path, RD + ".Session", method, parameters)

    def key(self, code, down):
        self.session("NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, down)))

    def keysym(self, symbol, down):
        self.session("NotifyKeyboardKeysym", GLib.Variant("(ub)", (symbol, down)))

    def close(self):
        self.session("Stop")


def keysym_of(character):
    code = ord(character)
    return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x01000000 + code


def type_keysyms(peer, text):
    # The raw keysym path: one keysym per code point, as the study did.
    for character in text:
        peer.keysym(keysym_of(character), True)
        peer.keysym(keysym_of(character), False)


def paste_wl_copy(peer, text):
    # wl-clipboard and the paste key: what a user scripting it would do.
    subprocess.run(["wl-copy", "--type", "text/plain;charset=utf-8", text], check=True, timeout=10,
                   stderr=subprocess.DEVNULL)
    for code, down in ((CTRL, True), (V, True), (V, False), (CTRL, False)):
        peer.key(code, down)


def clipboard():
    result = subprocess.run(["wl-paste", "--no-newline"], capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else None


def set_clipboard(text):
    subprocess.run(["wl-copy", "--type", "text/plain;charset=utf-8", text], check=True, timeout=10,
                   stderr=subprocess.DEVNULL)


def in_order(got, wanted):
    """How many code points of `wanted` arrived, in order (the longest common subsequence)."""
    row = [0] * (len(wanted) + 1)
    for a in got:
        previous = 0
        for j, b in enumerate(wanted):
            previous, row[j + 1] = row[j + 1], previous + 1 if a == b else max(row[j + 1], row[j])
    return row[-1]


def run_once(typist, helper, peer, gtk, wanted):
    probe = Probe("input_probe.py", "--fullscreen") if gtk == 3 else Probe("entry_probe.py", "--gtk", "4")
    try:
        set_clipboard(USER_CLIPBOARD)
        time.sleep(0.2)
        done = {}

        def typing():
            if typist == "handrel":
                reply = helper.request({"cmd": "type", "text": wanted})
                assert reply.get("ok") is True, reply
            elif typist == "keysyms":
                type_keysyms(peer, wanted)
            else:
                paste_wl_copy(peer, wanted)
            done["at"] = time.monotonic()

        start = time.monotonic()
        typist_thread = threading.Thread(target=typing)
        typist_thread.start()
        # Arrived: the text is complete; else it is what stayed two seconds
        # after the typist was done.
        arrived, last, last_change = None, None, time.monotonic()
        while True:
            text = probe.text()
            if text == wanted:
                arrived = time.monotonic() - start
                last = text
                break
            if text != last:
                last, last_change = text, time.monotonic()
            if "at" in done and time.monotonic() - max(done["at"], last_change) > 2:
                break
            time.sleep(0.002)
        typist_thread.join()
        got = last or ""
        return {
            "exact": got == wanted,
            "code points": in_order(got, wanted),
            "arrived": arrived,
            "replied": done["at"] - start,
            "clipboard kept": clipboard() == USER_CLIPBOARD,
        }
    finally:
        probe.close()


def main():
    assert len(TEXT) == 200
    helper = Helper()
    # The helper's session first: its keyboard is the seat's before any peer runs.
    helper.request({"cmd": "key", "key": "escape"})
    peer = RemoteDesktop()
    results = {}
    try:
        for _ in range(REPS):
            for gtk in (3, 4):
                for typist in ("handrel", "keysyms", "wl-copy+Ctrl+V"):
                    results.setdefault(("200 mixed", typist, gtk), []).append(
                        run_once(typist, helper, peer, gtk, TEXT))
            for typist in ("handrel", "keysyms", "wl-copy+Ctrl+V"):
                results.setdefault(("10 lines", typist, 3), []).append(run_once(typist, helper, peer, 3, LINES))
        # "idle" over the wire, 25 ms apart so that each reads the
        # compositor's idle monitor afresh.
        idle_ms = []
        for _ in range(200):
            time.sleep(0.025)
            start = time.monotonic()
            helper.request({"cmd": "idle"})
            idle_ms.append((time.monotonic() - start) * 1000)
    finally:
        peer.close()
        helper.close()

    def ms(values):
        values = [v for v in values if v is not None]
        if not values:
            return "-"
        return "%.0f (%.0f–%.0f)" % (statistics.median(values) * 1000, min(values) * 1000, max(values) * 1000)

    print(f"{REPS} runs each; ms as median (min–max)")
    print("| text | typist | GTK | exact runs | code points arrived in order | text there after ms "
          "| typist done after ms | user's clipboard kept |")
    print("|---|---|---|---|---|---:|---:|---|")
    for (text, typist, gtk), runs in results.items():
        print(f"| {text} | {typist} | {gtk} | {sum(r['exact'] for r in runs)}/{len(runs)} "
              f"| {', '.join(str(r['code points']) for r in runs)} | {ms([r['arrived'] for r in runs])} "
              f"| {ms([r['replied'] for r in runs])} | {sum(r['clipboard kept'] for r in runs)}/{len(runs)} |")
    idle_ms.sort()
    print(f"\n\"idle\" over the wire, 200 requests 25 ms apart: median {statistics.median(idle_ms):.2f} ms, "
          f"95th percentile {idle_ms[int(len(idle_ms) * 0.95)]:.2f} ms")


main()
