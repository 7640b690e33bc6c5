#!/usr/bin/env bash
# Checks handrel's layering: every quoted #include of a source file must name
# a file of a layer that the file's own layer may use. Prints each offending
# line as FILE:LINE: TEXT and exits 1 when there is one.
#
#   layer (folders)                          may include
#   values (values/)                         values
#   support (image/, text/)                  support, values
#   seam (platform/*.h)                      the seam, values, support
#   backends (platform/NAME/)                the seam, values, support, its own folder, platform/ocr/
#   wire (wire/)                             wire, values, the seam's platform/json.h, text/
#   shared core (common/, globals.h)         shared core, wire, the seam, values, support
#   command families (accessibility/, apps/, windows/, input/, capture/)
#                                            its own folder, shared core, wire, the seam, values, support
#   channel (channel/)                       everything but backends
#   program (main.cpp)                       channel, the seam
#
# Tests and the fuzzer are not checked.
set -euo pipefail
cd "$(dirname "$0")/../handrel"

values='values/'
seam='platform/[a-z_]+\.h'
support='(image|text)/'
core="(common/|globals\\.h|wire/|$seam|$values|$support)"

# The pattern of what a file may include, from its path.
allowed() {
  case "$1" in
    values/*) echo "$values" ;;
    image/* | text/*) echo "($support|$values)" ;;
    platform/*/*) local own="${1#platform/}"; echo "($seam|$values|$support|platform/${own%%/*}/|platform/ocr/)" ;;
    platform/*) echo "($seam|$values|$support|[a-z_]+\\.h$)" ;;
    wire/*) echo "(wire/|$values|platform/json\\.h|text/)" ;;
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
