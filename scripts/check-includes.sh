#!/usr/bin/env bash
# Checks handrel's layering: every quoted #include of a source file must name
# a file of a layer that the file's own layer may use. Prints each offending
# line as FILE:LINE: TEXT and exits 1 when there is one.
#
#   layer (folders)                          may include
#   support (image/, text/)                  support, the seam's value headers
#   seam (platform/*.h)                      the seam, support
#   backends (platform/NAME/)                the seam, support, its own folder, platform/ocr/
#   wire (wire/)                             wire, the seam's value headers, text/
#   shared core (common/, globals.h)         shared core, wire, the seam, support
#   command families (accessibility/, apps/, windows/, input/, capture/)
#                                            its own folder, shared core, wire, the seam, support
#   channel (channel/)                       everything but backends
#   program (main.cpp)                       channel, the seam
#
# Tests and the fuzzer are not checked.
set -euo pipefail
cd "$(dirname "$0")/../handrel"

values='platform/(json|geometry|image)\.h'
seam='platform/[a-z_]+\.h'
support='(image|text)/'
core="(common/|globals\\.h|wire/|$seam|$support)"

# The pattern of what a file may include, from its path.
allowed() {
  case "$1" in
    image/* | text/*) echo "($support|$values)" ;;
    platform/*/*) local own="${1#platform/}"; echo "($seam|$support|platform/${own%%/*}/|platform/ocr/)" ;;
    platform/*) echo "($seam|$support|[a-z_]+\\.h$)" ;;
    wire/*) echo "(wire/|$values|text/)" ;;
    common/* | globals.h) echo "$core" ;;
    accessibility/* | apps/* | windows/* | input/* | capture/*) echo "(${1%%/*}/|$core)" ;;
    channel/*) echo "(channel/|accessibility/|apps/|windows/|input/|capture/|$core)" ;;
    main.cpp) echo "(channel/|$seam)" ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  pattern=$(allowed "$file")
  if [ -z "$pattern" ]; then
    echo "$file: in no layer (add its folder to scripts/check-includes.sh)"
    status=1
    continue
  fi
  while IFS= read -r hit; do
    line=${hit%%:*}
    target=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$hit")
    if ! grep -Eq "^$pattern" <<<"$target"; then
      echo "handrel/$file:$line: ${hit#*:}"
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find . \( -path ./tests -o -path ./fuzz \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print |
           sed 's|^\./||' | sort)

if [ "$status" -ne 0 ]; then
  echo "check-includes: the lines above cross the layering (see the table at the top of scripts/check-includes.sh)"
fi
exit "$status"
