#!/usr/bin/env bash
# Request throughput of handrel's channel: 100,000 "trusted" requests piped
# through handrel-sim, against two line-by-line JSON responders a developer
# might write instead (a Python json loop, and jq when installed).
#   bench/handrel-channel/run.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
n=100000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo '{"permissions": {"accessibility": true, "screen_capture": true}}' > "$work/scene.json"
python3 -c "
import sys
for i in range($n): sys.stdout.write('{\"cmd\":\"trusted\",\"id\":%d}\n' % i)
" > "$work/requests"

measure() {  # name, command...
  local name=$1; shift
  local start end
  start=$(date +%s.%N)
  "$@" < "$work/requests" > "$work/out"
  end=$(date +%s.%N)
  local lines
  lines=$(wc -l < "$work/out")
  python3 -c "s=$end-$start; print(f'{\"$name\":<28} {s:7.3f} s  {$n/s:10.0f} requests/s  ({$lines} replies)')"
}

measure "handrel-sim" "$build/bin/handrel-sim" "$work/scene.json"
measure "python3 json loop" python3 -c '
import sys, json
for line in sys.stdin:
    req = json.loads(line)
    sys.stdout.write(json.dumps({"ax": True, "screen": True, "id": req.get("id", 0)}, separators=(",", ":")) + "\n")
    sys.stdout.flush()
'
if command -v jq >/dev/null; then
  measure "jq -c --unbuffered" jq -c --unbuffered '{ax: true, screen: true, id: (.id // 0)}'
fi
