#!/usr/bin/env bash
# Capture on GNOME's Wayland session: handrel's GNOME backend capturing the
# whole 1280x800 display (with its streams open from the capture before,
# and with new ones) against org.gnome.Shell.Screenshot, side by side in
# one headless GNOME Shell session (see README.md).
#   bench/handrel-gnome-capture/run.sh [BUILD_DIR] [ROUNDS]   (default: build, 15)
# BUILD_DIR must hold the libraries of a non-sanitized build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-15}"
cmake --build "$build" --target handrel_linux handrel_core handrel_support >/dev/null
for program in gnome-shell pipewire wireplumber gtk3-widget-factory xterm; do
  command -v "$program" >/dev/null || { echo "$program is missing: bash scripts/setup.sh installs it" >&2; exit 1; }
done

tests="$root/handrel/tests"
bin="$build/bench/capture_gnome_bench"
mkdir -p "$build/bench"
c++ -std=c++20 -O2 -DNDEBUG -I"$root/handrel" -I"$tests/support" -I"$tests/desktop/support" -I"$tests/desktop/gnome" \
  -DHANDREL_DESKTOP_APPS="\"$tests/desktop/apps\"" \
  "$here/capture_gnome_bench.cpp" "$tests/desktop/gnome/capture_shell.cpp" \
  "$tests/desktop/support/desktop_app.cpp" "$tests/desktop/support/desktop_windows.cpp" \
  "$build/lib/libhandrel_linux.a" "$build/lib/libhandrel_core.a" "$build/lib/libhandrel_support.a" \
  $(pkg-config --cflags --libs gio-2.0 libpipewire-0.3 libpng zlib x11) -lpthread -o "$bin"

out="$(mktemp -d "${TMPDIR:-/tmp}/handrel-gnome-capture-bench.XXXXXX")"
trap 'rm -rf "$out"' EXIT
HANDREL_DESKTOP_SESSION=gnome HANDREL_GNOME_CALLERS="$bin" \
  bash "$root/scripts/desktop/run.sh" "$bin" "$out" "$rounds"
