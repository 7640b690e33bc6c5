#!/usr/bin/python3
"""Typing benchmark on a headless desktop (run it through run.sh).

    typing_bench.py HANDREL KEYMAP_WATCH PROBE [REPETITIONS]

Types into the project's GTK 3 probe window (handrel/tests/desktop/apps/
input_probe.py), which logs its text view's contents, and reports for each
typist: the time the typing took, whether every character arrived, the
keymap changes made (every X client reloads its keymap on each; keymap_watch) and the window
manager's CPU time meanwhile. See README.md.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HANDREL, WATCH, PROBE = sys.argv[1:4]
REPS = int(sys.argv[4]) if len(sys.argv) > 4 else 3
TICK = os.sysconf("SC_CLK_TCK")


def window_manager_pid():
    with open(os.path.join(os.environ["HANDREL_DESKTOP_DIR"], "pids")) as pids:
        for line in pids:
            name, pid = line.split()
            if name == "openbox":
                return int(pid)
    raise SystemExit("no openbox in the desktop's pids")


def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / TICK


class Probe:
    """The probe window with its log; ended by pid."""

    def __init__(self):
        fd, self.log = tempfile.mkstemp(prefix="handrel-typing-")
        os.close(fd)
        self.process = subprocess.Popen(["/usr/bin/python3", PROBE, self.log], stdin=subprocess.DEVNULL)
        self.ready = self.wait(lambda r: r["event"] == "ready", 60)
        if not self.ready:
            self.close()
            raise SystemExit("the probe window never showed")

    def records(self):
        with open(self.log, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.strip()]

    def wait(self, match, seconds):
        deadline = time.monotonic() + seconds
        while True:
            for record in self.records():
                if match(record):
                    return record
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)

    def text(self):
        texts = [r["text"] for r in self.records() if r["event"] == "text"]
        return texts[-1] if texts else ""

    def window(self):
        out = subprocess.run(["wmctrl", "-lp"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if int(parts[2]) == self.process.pid:
                return parts[0]
        return None

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        os.remove(self.log)


class Handrel:
    def __init__(self):
        self.process = subprocess.Popen([HANDREL], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8")

    def request(self, command):
        self.process.stdin.write(json.dumps(command, ensure_ascii=False) + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def close(self):
        self.process.stdin.close()
        self.process.wait(10)


class Watch:
    def __init__(self):
        self.process = subprocess.Popen([WATCH], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def count(self):
        self.process.stdin.write("\n")
        self.process.stdin.flush()
        return int(self.process.stdout.readline())

    def close(self):
        self.process.stdin.close()
        self.process.wait(10)


def settle(wm, quiet=0.5, limit=600):
    """Waits until the window manager's CPU time stops growing."""
    deadline = time.monotonic() + limit
    last = cpu_ms(wm)
    while time.monotonic() < deadline:
        time.sleep(quiet)
        now = cpu_ms(wm)
        if now == last:
            return
        last = now


def run_typist(name, type_text, text, wm, watch, after=None):
    """Types `text` into a fresh probe; returns the measures."""
    probe = Probe()
    try:
        settle(wm)
        changes, cpu = watch.count(), cpu_ms(wm)
        start = time.monotonic()
        type_text(text)
        elapsed = time.monotonic() - start
        extra = after(probe) if after else {}
        probe.wait(lambda r: r["event"] == "text" and r["text"] == text, 30)
        got = probe.text()
        time.sleep(1.5)  # the spare keys are emptied after a second without typing
        settle(wm)
        arrived = sum(1 for a, b in zip(got, text) if a == b) if len(got) == len(text) else None
        return dict(name=name, seconds=elapsed, exact=got == text, length=len(got), arrived=arrived,
                    keymap_changes=watch.count() - changes, wm_cpu_ms=cpu_ms(wm) - cpu, **extra)
    finally:
        probe.close()


def activation_after(other):
    """Activates the other probe's window; the time until it is active."""
    def measure(_probe):
        window = other.window()
        start = time.monotonic()
        subprocess.run(["wmctrl", "-i", "-a", window], check=True)
        while time.monotonic() - start < 600:
            active = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], capture_output=True,
                                    text=True).stdout.split()[-1]
            if int(active, 16) == int(window, 16):
                return {"activation_ms": (time.monotonic() - start) * 1000}
            time.sleep(0.005)
        return {"activation_ms": None}
    return measure


def mixed_text(count):
    korean = "다람쥐헌쳇바퀴에타고파한글입력시험중입니다"
    emoji = ["😀", "👍🏽", "🇰🇷", "👨‍👩‍👧", "🎉", "❤️", "🙂", "🚀"]
    ascii_ = "The quick brown fox, 42 jumps! "
    out, k = [], 0
    while len(out) < count:
        out.append(korean[k % len(korean)])
        out.append(ascii_[k % len(ascii_)])
        if k % 3 == 0:
            out.append(emoji[k // 3 % len(emoji)])
        out.append(ascii_[(k + 7) % len(ascii_)])
        k += 1
    return "".join(out[:count])


def report(rows):
    for row in rows:
        print("  " + ", ".join(f"{k} {v:.1f}" if isinstance(v, float) else f"{k} {v}" for k, v in row.items()))


def median_row(rows):
    out = dict(rows[0])
    for key in ("seconds", "wm_cpu_ms", "activation_ms"):
        values = [r[key] for r in rows if r.get(key) is not None]
        if values:
            out[key] = statistics.median(values)
    out["exact"] = f"{sum(r['exact'] for r in rows)}/{len(rows)}"
    return out


def main():
    wm = window_manager_pid()
    watch = Watch()
    helper = Handrel()
    try:
        text = mixed_text(200)
        print(f"Typing 200 mixed characters ({len(text)} code points), {REPS} rounds each, typists in turn:")
        by_name = {"handrel": [], "xdotool": []}
        for _ in range(REPS):
            by_name["handrel"].append(run_typist(
                "handrel", lambda t: helper.request({"cmd": "type", "text": t, "id": 1}), text, wm, watch))
            by_name["xdotool"].append(run_typist(
                "xdotool", lambda t: subprocess.run(["xdotool", "type", "--", t], check=True), text, wm, watch))
        report([median_row(rows) for rows in by_name.values()])

        hangul = "".join(chr(0xAC00 + 5 * i) for i in range(2000))
        print("Typing 2,000 distinct Hangul syllables in one request, then activating another window:")
        other = Probe()
        try:
            rows = [run_typist("handrel", lambda t: helper.request({"cmd": "type", "text": t, "id": 2}),
                               hangul, wm, watch, after=activation_after(other))]
            short = hangul[:300]
            rows.append(run_typist("xdotool (first 300 only)",
                                   lambda t: subprocess.run(["xdotool", "type", "--", t], check=True),
                                   short, wm, watch, after=activation_after(other)))
        finally:
            other.close()
        report(rows)

        print("Idle time read over the wire (\"idle\" request to reply), 1000 requests:")
        times = []
        for i in range(1000):
            start = time.perf_counter()
            reply = helper.request({"cmd": "idle", "id": i})
            times.append((time.perf_counter() - start) * 1000)
            if sorted(reply) != ["id", "key", "move", "press"]:
                raise SystemExit(f"unexpected idle reply {reply}")
        times.sort()
        print(f"  median {statistics.median(times):.3f} ms, 95th percentile {times[949]:.3f} ms")
    finally:
        helper.close()
        watch.close()


main()
