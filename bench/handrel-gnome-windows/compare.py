"""Times handrel's "windows" on GNOME against the extension's raw D-Bus call.

handrel is measured twice: a request to a running helper (how the host uses
it) and a cold start that answers one request and exits. The peer is one
GetWindows call of handrel's GNOME Shell extension (org.handrel.Shell) on a
session-bus connection that is already open, with its JSON parsed: the
floor under handrel's own list, which adds the owners' names from the
desktop entries, the layers and the wire's JSON.
"""
import json
import os
import statistics
import sys
import time

from gi.repository import Gio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "handrel-windows"))
from window_rounds import WindowLists, timed  # noqa: E402

helper_path, rounds, expected = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def raw():
    reply = bus.call_sync("org.handrel.Shell", "/org/handrel/Shell", "org.handrel.Shell1", "GetWindows", None,
                          None, Gio.DBusCallFlags.NONE, 5000, None)
    return len(json.loads(reply.unpack()[0]))


lists = WindowLists(helper_path)
warm, cold = lists.warm, lists.cold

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
lists.close()

raw_median = statistics.median(times["extension's GetWindows over D-Bus"])
print(f"{rounds} rounds, medians (windows listed; GetWindows also lists what is not on screen)")
for name, values in times.items():
    median = statistics.median(values)
    print(f"  {name:<36} {median:8.2f} ms  (p90 {statistics.quantiles(values, n=10)[-1]:7.2f})"
          f"  ({counts[name]} windows)  {median / raw_median:5.2f}x the raw call")
