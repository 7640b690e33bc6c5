#!/usr/bin/env bash
# The real-desktop part of the demonstration, run inside a headless desktop
# (scripts/demo.sh starts it with scripts/desktop/run.sh): a terminal is
# started, then build/bin/handrel answers a short transcript (applications,
# windows, typing, a key, a capture of the terminal with text recognition,
# the installed catalogue); each request is printed with its reply.
#   scripts/desktop/demo.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
requests=examples/desktop-demo-requests.jsonl

# shellcheck source=demo-lib.sh
source scripts/desktop/demo-lib.sh
demo_terminal_entry

# A greeting for text recognition to read, then an interactive shell for the
# typed command.
xterm -class demo-terminal -title "demo terminal" -geometry 64x12+80+80 -fa Monospace -fs 16 \
  -e bash -c 'echo "Hello from the headless desktop"; exec bash --norc --noprofile -i' \
  </dev/null >/dev/null 2>&1 &
terminal=$!
# The terminal ends by the signal; its status (not zero) must not become
# the demo's, which set -e would make it in the trap.
trap 'status=$?; kill "$terminal" 2>/dev/null; wait "$terminal" 2>/dev/null || true; exit "$status"' EXIT
# Ready once the window manager lists a window of that pid (deadline 20 s).
deadline=$(( SECONDS + 20 ))
until wmctrl -lp | awk -v pid="$terminal" '$3 == pid { found = 1 } END { exit !found }'; do
  if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$terminal" 2>/dev/null; then
    echo "demo: the terminal showed no window" >&2
    exit 1
  fi
  sleep 0.05
done

# The capture names the main display by its id, which the server chooses.
display="$(main_display "$build")"
mapfile -t lines < <(sed "s/\"display_id\":0/\"display_id\":$display/" "$requests")
print_transcript "$build" "${lines[@]}"
