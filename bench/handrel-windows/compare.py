"""Times handrel's "windows" against wmctrl + xprop, alternating rounds.

handrel is measured twice: a request to a running helper (how the host uses
it) and a cold start that answers one request and exits. The peer lists the
windows with `wmctrl -lpG` and reads each title with `xprop`.
"""
import statistics
import subprocess
import sys

from window_rounds import WindowLists, timed

helper_path, rounds = sys.argv[1], int(sys.argv[2])


def peer():
    listing = subprocess.run(["wmctrl", "-lpG"], capture_output=True, text=True, check=True).stdout
    titles = []
    for line in listing.splitlines():
        window = line.split()[0]
        titles.append(subprocess.run(["xprop", "-id", window, "_NET_WM_NAME", "WM_NAME"],
                                     capture_output=True, text=True).stdout)
    return len(titles)


lists = WindowLists(helper_path)
warm, cold = lists.warm, lists.cold

times = {"handrel, running helper": [], "handrel, cold start": [], "wmctrl -lpG + xprop per window": []}
counts = {}
warm()
for _ in range(rounds):
    for name, fn in (("handrel, running helper", warm), ("handrel, cold start", cold),
                     ("wmctrl -lpG + xprop per window", peer)):
        ms, count = timed(fn)
        times[name].append(ms)
        counts[name] = count
lists.close()

peer_median = statistics.median(times["wmctrl -lpG + xprop per window"])
print(f"{rounds} rounds, medians (windows listed)")
for name, values in times.items():
    median = statistics.median(values)
    print(f"  {name:<32} {median:8.2f} ms  ({counts[name]} windows)  {peer_median / median:6.1f}x")
