#!/usr/bin/env bash
# Installed catalogue and icon benchmark on this machine's real desktop
# entries and icon themes, against GIO's application list (in C and from
# Python) and against rsvg-convert / ImageMagick's convert for the same icon
# files (see README.md).
#   bench/handrel-catalogue/run.sh [BUILD_DIR] [REPETITIONS]   (default: build, 7)
# BUILD_DIR must hold the handrel libraries of a non-sanitized build.
source "$(dirname "$0")/../handrel-bench.sh" 7 "$@"
cmake --build "$build" --target handrel_linux >/dev/null
work="$build/bench/catalogue"
mkdir -p "$work"
bench="$work/catalogue_bench"
packages=(glib-2.0 gio-2.0 gdk-pixbuf-2.0 librsvg-2.0 libpng libutf8proc zlib)
c++ -std=c++20 -O2 -DNDEBUG -I"$root/handrel" $(pkg-config --cflags "${packages[@]}") \
  "$here/catalogue_bench.cpp" -o "$bench" \
  "$lib/libhandrel_linux.a" "$lib/libhandrel_support.a" $(pkg-config --libs "${packages[@]}")

python=/usr/bin/python3  # Debian's, where python3-gi lives
echo "== catalogue of $(ls /usr/share/applications/*.desktop 2>/dev/null | wc -l) system desktop entries =="
"$bench" catalogue "$reps"

# Whole processes, start-up included, median of REPETITIONS.
wall() {  # label, command...
  local label=$1; shift
  "$python" - "$reps" "$label" "$@" <<'PY'
import subprocess, sys, time
reps, label, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
times = []
for _ in range(reps):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    times.append((time.perf_counter() - start) * 1000)
times.sort()
print(f"{label:<46} {times[len(times) // 2]:9.1f} ms")
PY
}
echo
echo "== one catalogue listing as a whole process (median wall time) =="
wall "handrel catalogue (bench program, 1 build)" "$bench" catalogue 1
wall "python3 gi: Gio.AppInfo.get_all + should_show" "$python" -c '
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
print([(a.get_id(), a.get_display_name()) for a in Gio.AppInfo.get_all() if a.should_show()])'

echo
echo "== icon: look-up + draw + PNG (handrel, in process) vs the same file through a converter (process) =="
notes="$work/notes.txt"
echo "plain text for the MIME-type icon" > "$notes"
printf '%-44s %5s %12s %12s %12s %12s\n' "path → icon file" "edge" "handrel ms" "first call" "rsvg-convert" "convert"
for path in /usr/share/applications/debian-xterm.desktop /usr/share/applications/gtk3-widget-factory.desktop "$notes"; do
  [ -e "$path" ] || continue
  for edge in 16 64 256; do
    file=$("$bench" resolve "$path" "$edge") || { echo "no icon for $path"; continue; }
    read -r ours first _ < <("$bench" icon "$path" "$edge" "$reps")
    rsvg="-"
    case "$file" in *.svg) rsvg=$(wall x rsvg-convert -w "$edge" -h "$edge" -o "$work/peer.png" "$file" | awk '{print $2}') ;; esac
    magick=$(wall x /usr/bin/convert -background none "$file" -resize "${edge}x${edge}" "PNG32:$work/peer.png" | awk '{print $2}')
    printf '%-44s %5s %12s %12s %12s %12s\n' "$(basename "$path") → $(basename "$file")" "$edge" "$ours" "$first" "$rsvg" "$magick"
  done
done
