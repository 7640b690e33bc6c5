#!/usr/bin/env bash
# The main job's demonstration: handrel-sim answers a short transcript of
# requests over the demo scene; each request is printed with its reply.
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
