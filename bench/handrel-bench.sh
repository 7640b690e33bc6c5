# Shared by the handrel benchmarks' run.sh scripts, which source it as
#   source "$(dirname "$0")/../handrel-bench.sh" DEFAULT_REPETITIONS "$@"
# It sets `here` (the benchmark's folder), `root`, `build` (first argument,
# default build/; must hold the libraries of a non-sanitized build), `reps`
# (second argument, default DEFAULT_REPETITIONS) and `lib`, brings the
# handrel libraries up to date, and defines build_bench.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
default_reps="$1"
shift
build="${1:-$root/build}"
reps="${2:-$default_reps}"
cmake --build "$build" --target handrel_sim >/dev/null
lib="$build/lib"

# build_bench SOURCE OUTPUT: compiles a benchmark program against the
# simulated desktop, the core and, when it was built, the OCR library.
build_bench() {
  local source="$1" output="$2"
  local packages=(libpng libutf8proc zlib)
  local ocr=()
  if [ -f "$lib/libhandrel_ocr.a" ]; then
    packages+=(tesseract lept)
    ocr=("$lib/libhandrel_ocr.a" -fopenmp)
  fi
  mkdir -p "$(dirname "$output")"
  c++ -std=c++20 -O2 -DNDEBUG -I"$root/handrel" $(pkg-config --cflags "${packages[@]}") \
    "$here/$source" -o "$output" \
    "$lib/libhandrel_sim.a" "${ocr[@]}" "$lib/libhandrel_core.a" \
    $(pkg-config --libs "${packages[@]}") -lpthread
}
