#!/usr/bin/env bash
# scripts/gnome-extension.sh assembles handrel's GNOME Shell extension for
# each Shell generation: for 43 and 44 the legacy script, for 45 and later
# the ES module, each around the shared body, parsed by Node (GJS's syntax
# is JavaScript's) as a script or a module; the Shell versions listed are
# the generation's up to the one installed; the callers are real paths; a
# shell older than 43 is refused. Nothing is enabled (--no-enable), so no
# settings are touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ln -s /bin/sh "$work/caller-link"
failures=0
check() { if ! eval "$2"; then echo "FAIL ($1): $2" >&2; failures=$((failures + 1)); fi; }

for case in "43 legacy 43,44" "44 legacy 43,44" "45 module 45" "47 module 45,46,47"; do
  read -r version variant versions <<<"$case"
  home="$work/$version"
  XDG_DATA_HOME="$home" HANDREL_GNOME_SHELL_VERSION="$version" \
    bash "$root/scripts/gnome-extension.sh" install --no-enable --quiet "$work/caller-link"
  dir="$home/gnome-shell/extensions/handrel@handrel.org"
  check "$version" "[ -f '$dir/extension.js' ] && [ -f '$dir/metadata.json' ] && [ -f '$dir/callers.json' ]"
  check "$version" "! grep -q '@service.js@' '$dir/extension.js'"
  check "$version" "grep -q 'class HandrelService' '$dir/extension.js'"
  check "$version" "[ \"\$(python3 -c 'import json,sys; print(\",\".join(json.load(open(sys.argv[1]))[\"shell-version\"]))' '$dir/metadata.json')\" = '$versions' ]"
  check "$version" "[ \"\$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])))' '$dir/callers.json')\" = \"['$(realpath /bin/sh)']\" ]"
  if [ "$variant" = module ]; then
    cp "$dir/extension.js" "$work/extension-$version.mjs"
    check "$version" "grep -q '^export default class' '$dir/extension.js' && node --check '$work/extension-$version.mjs'"
  else
    check "$version" "grep -q '^function init()' '$dir/extension.js' && node --check '$dir/extension.js'"
  fi
done
if XDG_DATA_HOME="$work/42" HANDREL_GNOME_SHELL_VERSION=42 \
  bash "$root/scripts/gnome-extension.sh" install --no-enable --quiet /bin/sh 2>/dev/null; then
  echo "FAIL (42): GNOME Shell 42 was not refused" >&2
  failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "gnome-extension: every generation assembled"
exit "$failures"
