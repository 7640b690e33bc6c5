#!/usr/bin/env bash
# Runs every test: the release build's whole suite (the desktop tests among
# them, each program inside a headless desktop of its own that
# scripts/desktop/run.sh starts and stops), the tests labelled "asan" again
# under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/), those
# labelled "tsan" under ThreadSanitizer (build-tsan/), and a short fuzzing
# run. Each stage's time is printed as "time: STAGE N s".
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=2

# stage_time NAME STARTED: prints how long a stage took.
stage_time() { echo "time: $1 $(( SECONDS - $2 )) s"; }

# run_sanitized TREE LABEL: runs the tests labelled LABEL in TREE. Every
# process they start writes its sanitizer reports to TREE/sanitizer-reports
# (the helper that the desktop tests drive among them: its end is no test's
# status), and a report left there fails the stage. ThreadSanitizer reads
# cmake/tsan-suppressions.txt (races inside system libraries only).
run_sanitized() {
  local tree="$1" label="$2" reports="$PWD/$1/sanitizer-reports" status=0
  rm -rf "$reports"
  mkdir -p "$reports"
  local common="log_path=$reports/report"
  ASAN_OPTIONS="$common" UBSAN_OPTIONS="$common:print_stacktrace=1" \
    TSAN_OPTIONS="$common:suppressions=$PWD/cmake/tsan-suppressions.txt" \
    ctest --test-dir "$tree" --output-on-failure -L "$label" || status=$?
  local found
  found="$(grep -l -e 'SUMMARY: ' -e 'runtime error:' "$reports"/report.* 2>/dev/null || true)"
  if [ -n "$found" ]; then
    echo "Sanitizer reports in $reports:"
    # shellcheck disable=SC2086
    cat $found
    status=1
  fi
  return "$status"
}

# handrel's layering: which folder may include which.
bash scripts/check-includes.sh

started=$SECONDS
cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j$jobs
ctest --test-dir build --output-on-failure -j$jobs
stage_time release "$started"

started=$SECONDS
cmake -S . -B build-asan -G Ninja -Wno-dev -DSANITIZE=address,undefined >/dev/null
cmake --build build-asan -j$jobs --target asan_tests
run_sanitized build-asan asan
stage_time asan "$started"

started=$SECONDS
cmake -S . -B build-tsan -G Ninja -Wno-dev -DSANITIZE=thread >/dev/null
cmake --build build-tsan -j$jobs --target tsan_tests
run_sanitized build-tsan tsan
stage_time tsan "$started"

if [ -x scripts/fuzz.sh ]; then
  started=$SECONDS
  scripts/fuzz.sh 30
  stage_time fuzz "$started"
fi
