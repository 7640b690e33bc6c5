#!/usr/bin/env bash
# The main job's demonstration: handrel-sim answers a short transcript of
# requests over the demo scene; then, inside a headless desktop that
# scripts/desktop/run.sh starts and stops, build/bin/handrel answers one on
# the real desktop (scripts/desktop/demo.sh), and in a headless GNOME
# Wayland session when GNOME Shell is installed (scripts/desktop/demo-gnome.sh).
# Each request is printed with its reply.
#   scripts/demo.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
requests=examples/demo-requests.jsonl
mapfile -t lines < "$requests"
mapfile -t replies < <("$build/bin/handrel-sim" examples/scenes/demo.json < "$requests")
for k in "${!lines[@]}"; do
  printf '> %s\n< %s\n' "${lines[$k]}" "${replies[$k]:-<no reply>}"
done

if [ -x "$build/bin/handrel" ]; then
  echo
  echo "# The real desktop (Xvfb, openbox, a terminal):"
  bash scripts/desktop/run.sh bash scripts/desktop/demo.sh "$build"
  if command -v gnome-shell >/dev/null; then
    echo
    echo "# GNOME's Wayland session (GNOME Shell, headless; GTK's widget factory on Wayland, a terminal under Xwayland):"
    HANDREL_DESKTOP_SESSION=gnome HANDREL_GNOME_CALLERS="$(realpath "$build/bin/handrel")" \
      bash scripts/desktop/run.sh bash scripts/desktop/demo-gnome.sh "$build"
  fi
fi
