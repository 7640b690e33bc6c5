"""Drives build/bin/handrel and the pyatspi peer side by side over GTK's
widget factory (see README.md). Run by run.sh inside a headless desktop, with
Debian's /usr/bin/python3.

  driver.py HANDREL ROUNDS GROWTH_REQUESTS
"""
import json
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
handrel_path, rounds, growth = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
SEARCH_NAME = "checkbutton"


class Handrel:
    def __init__(self):
        self.process = subprocess.Popen([handrel_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def request(self, request):
        start = time.monotonic()
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        reply = json.loads(self.process.stdout.readline())
        return reply, (time.monotonic() - start) * 1000

    def resources(self):
        pid = self.process.pid
        with open("/proc/%d/status" % pid) as status:
            rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
        return rss, len(os.listdir("/proc/%d/fd" % pid))

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


class Peer:
    """The pyatspi peer, one long-lived process per mode; one line per round."""

    def __init__(self, *args):
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(here, "pyatspi_peer.py"), *args],
                                        stdout=subprocess.PIPE, text=True, bufsize=1)

    def rounds(self):
        for line in self.process.stdout:
            fields = line.split()
            yield dict(zip(fields[0::2], (float(v) for v in fields[1::2])))


def wait_for_window(handrel, pid):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        for window in handrel.request({"cmd": "windows"})[0].get("windows", []):
            if window["pid"] == pid and handrel.request({"cmd": "ax", "pid": pid})[0]["elements"]:
                return window
        time.sleep(0.2)
    raise SystemExit("the widget factory showed no accessible window")


def median(values):
    return statistics.median(values)


def main():
    factory = subprocess.Popen(["gtk3-widget-factory"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    handrel = Handrel()
    try:
        window = wait_for_window(handrel, factory.pid)
        pid = factory.pid
        ax_request = {"cmd": "ax", "pid": pid}
        find_request = {"cmd": "find", "pid": pid, "hwnd": window["id"], "name": SEARCH_NAME}
        reply, _ = handrel.request(ax_request)
        print("handrel \"ax\": %d records; \"find\" %r: %d matches" %
              (len(reply["elements"]), SEARCH_NAME, handrel.request(find_request)[0]["total"]))

        # Interleaved: one handrel request, then one peer round, ROUNDS times.
        walk_peer = Peer("walk", str(pid), str(rounds)).rounds()
        find_peer = Peer("find", str(pid), SEARCH_NAME, str(rounds)).rounds()
        ax_ms, find_ms, peer_walk, peer_find, nodes = [], [], [], [], 0
        for _ in range(rounds):
            ax_ms.append(handrel.request(ax_request)[1])
            walk = next(walk_peer)
            peer_walk.append(walk["ms"])
            nodes = int(walk["nodes"])
            find_ms.append(handrel.request(find_request)[1])
            search = next(find_peer)
            peer_find.append(search["ms"])
        print("pyatspi walk visits %d nodes; pyatspi search visits %d nodes and finds %d" %
              (nodes, search["nodes"], search["found"]))
        # The fastest round of each side too: on a shared machine it is the
        # round least disturbed by everything else.
        print("%-34s %10s %10s %10s %10s %10s %10s" % ("%d rounds (ms)" % rounds, "handrel", "pyatspi", "speed-up",
                                                      "fastest", "fastest", "speed-up"))
        for name, ours, theirs in (("observation of the whole window", ax_ms, peer_walk),
                                   ("search by name", find_ms, peer_find)):
            print("%-34s %10.1f %10.1f %9.1fx %10.1f %10.1f %9.1fx" %
                  (name, median(ours), median(theirs), median(theirs) / median(ours),
                   min(ours), min(theirs), min(theirs) / min(ours)))
        print("rounds (ms): handrel \"ax\" %s; pyatspi walk %s; handrel \"find\" %s; pyatspi search %s" %
              tuple(" ".join("%.0f" % v for v in values) for values in (ax_ms, peer_walk, find_ms, peer_find)))

        # Growth over repeated observations of the unchanged window.
        for _ in range(100):
            handrel.request(ax_request)
        rss0, fds0 = handrel.resources()
        for _ in range(growth):
            handrel.request(ax_request)
        rss1, fds1 = handrel.resources()
        print("after 100 then %d more \"ax\": resident memory %d -> %d KiB (%+d), descriptors %d -> %d" %
              (growth, rss0, rss1, rss1 - rss0, fds0, fds1))
    finally:
        handrel.close()
        factory.terminate()
        factory.wait(timeout=10)


main()
