"""What the "windows" benchmarks share: handrel's list from a running helper
and from a cold start, each returning how many windows it listed, and the
time of one call."""
import json
import subprocess
import time


class WindowLists:
    def __init__(self, helper_path):
        self.helper_path = helper_path
        self.helper = subprocess.Popen([helper_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def warm(self):
        """One request to the running helper."""
        self.helper.stdin.write('{"cmd":"windows"}\n')
        self.helper.stdin.flush()
        return len(json.loads(self.helper.stdout.readline())["windows"])

    def cold(self):
        """A new helper that answers one request and exits."""
        out = subprocess.run([self.helper_path], input='{"cmd":"windows"}\n', capture_output=True, text=True).stdout
        return len(json.loads(out)["windows"])

    def close(self):
        self.helper.stdin.close()
        self.helper.wait()


def timed(fn):
    """(milliseconds, what fn returned)."""
    start = time.perf_counter()
    count = fn()
    return (time.perf_counter() - start) * 1000, count
