#!/usr/bin/env bash
# Runs every hashing comparison in one run (see README.md).
#   bench/sorvex-hash/run.sh [--quick]
# SORVEX_ADDON selects the addon (default: build/lib/sorvex.node, the
# release tree of scripts/setup.sh); BENCH_DIR the scratch data folder
# (default /tmp/sorvex-hash-bench, about 2.4 GB, kept between runs).
set -euo pipefail
cd "$(dirname "$0")/../.."
export SORVEX_ADDON="${SORVEX_ADDON:-$PWD/build/lib/sorvex.node}"
if [ ! -f "$SORVEX_ADDON" ]; then
  echo "no addon at $SORVEX_ADDON: build first (scripts/setup.sh)" >&2
  exit 1
fi
unset SORVEX_DEBUG
exec node --expose-gc bench/sorvex-hash/bench.js "$@"
