#!/usr/bin/env bash
# The GNOME part of the demonstration, run inside a headless GNOME Shell
# Wayland session (scripts/demo.sh starts it with scripts/desktop/run.sh,
# handrel listed as the extension's caller): GTK's widget factory on Wayland
# and a terminal under Xwayland are started, then build/bin/handrel answers
# a short transcript (applications, windows of both kinds, activation,
# typing, a key, a capture of the terminal with text recognition); each
# request is printed with its reply.
#   scripts/desktop/demo-gnome.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
requests=examples/desktop-demo-gnome-requests.jsonl

# shellcheck source=demo-lib.sh
source scripts/desktop/demo-lib.sh
demo_terminal_entry

GDK_BACKEND=wayland gtk3-widget-factory </dev/null >/dev/null 2>&1 &
factory=$!
# A greeting for text recognition to read, then an interactive shell for the
# typed command.
xterm -class demo-terminal -title "demo terminal" -geometry 64x12+80+80 -fa Monospace -fs 16 \
  -e bash -c 'echo "Hello from GNOME on Wayland"; exec bash --norc --noprofile -i' \
  </dev/null >/dev/null 2>&1 &
terminal=$!
# The applications end by the signal; their status must not become the
# demo's, which set -e would make it in the trap.
trap 'status=$?; kill "$terminal" "$factory" 2>/dev/null; wait "$terminal" "$factory" 2>/dev/null || true; exit "$status"' EXIT
# Ready once the helper lists a window of each (deadline 30 s).
listed() { echo '{"cmd":"windows"}' | "$build/bin/handrel" 2>/dev/null | grep -q "\"pid\":$1,"; }
deadline=$(( SECONDS + 30 ))
until listed "$terminal" && listed "$factory"; do
  if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$terminal" 2>/dev/null || ! kill -0 "$factory" 2>/dev/null; then
    echo "demo: the applications showed no windows" >&2
    exit 1
  fi
  sleep 0.05
done

# The capture names the main display by its id, which Mutter's connector
# decides; activation names the terminal by its pid.
display="$(main_display "$build")"
mapfile -t lines < <(sed -e "s/\"display_id\":0/\"display_id\":$display/" -e "s/\"pid\":0/\"pid\":$terminal/" "$requests")
print_transcript "$build" "${lines[@]}"
