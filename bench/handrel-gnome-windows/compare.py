"""Times handrel's "windows" on GNOME against the extension's raw D-Bus call.

handrel is measured twice: a request to a running helper (how the host uses
it) and a cold start that answers one request and exits. The peer is one
GetWindows call of handrel's GNOME Shell extension (org.handrel.Shell) on a
session-bus connection that is already open, with its JSON parsed: the
floor under handrel's own list, which adds the owners' names from the
desktop entries, the layers and the wire's JSON.
"""
import json
import statistics
import subprocess
import sys
import time

from gi.repository import Gio

helper_path, rounds, expected = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def raw():
    reply = bus.call_sync("org.handrel.Shell", "/org/handrel/Shell", "org.handrel.Shell1", "GetWindows", None,
                          None, Gio.DBusCallFlags.NONE, 5000, None)
    return len(json.loads(reply.unpack()[0]))


helper = subprocess.Popen([helper_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def warm():
    helper.stdin.write('{"cmd":"windows"}\n')
    helper.stdin.flush()
    return len(json.loads(helper.stdout.readline())["windows"])


def cold():
    out = subprocess.run([helper_path], input='{"cmd":"windows"}\n', capture_output=True, text=True).stdout
    return len(json.loads(out)["windows"])


def timed(fn):
    start = time.perf_counter()
    count = fn()
    return (time.perf_counter() - start) * 1000, count


# Every window shown first (the applications map a moment after they start).
deadline = time.monotonic() + 60
while warm() < expected:
    if time.monotonic() > deadline:
        sys.exit(f"only {warm()} of {expected} windows appeared")
    time.sleep(0.1)

peers = (("handrel, running helper", warm), ("handrel, cold start", cold),
         ("extension's GetWindows over D-Bus", raw))
times = {name: [] for name, _ in peers}
counts = {}
for _ in range(rounds):
    for name, fn in peers:
        ms, count = timed(fn)
        times[name].append(ms)
        counts[name] = count
helper.stdin.close()
helper.wait()

raw_median = statistics.median(times["extension's GetWindows over D-Bus"])
print(f"{rounds} rounds, medians (windows listed; GetWindows also lists what is not on screen)")
for name, values in times.items():
    median = statistics.median(values)
    print(f"  {name:<36} {median:8.2f} ms  (p90 {statistics.quantiles(values, n=10)[-1]:7.2f})"
          f"  ({counts[name]} windows)  {median / raw_median:5.2f}x the raw call")
