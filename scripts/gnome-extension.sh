#!/usr/bin/env bash
# Installs handrel's GNOME Shell extension for the current user, or removes
# it. GNOME Shell reads its extensions when it starts: after the first
# installation the user logs out and in once (a headless session installs
# it before the shell starts, see scripts/desktop/start-gnome.sh).
#
#   scripts/gnome-extension.sh install [--no-enable] [--quiet] [CALLER...]
#   scripts/gnome-extension.sh uninstall
#
# install assembles the extension for the installed GNOME Shell's
# generation (43 and 44: legacy/extension.js; 45 and later: the ES module
# module/extension.js; both around service.js), copies it to
# ${XDG_DATA_HOME:-~/.local/share}/gnome-shell/extensions/handrel@handrel.org,
# lists the CALLER executables (normally the path of the handrel program;
# each resolved to its real path) as the only processes it answers, and adds
# it to org.gnome.shell's enabled-extensions (unless --no-enable).
# Installing again replaces the files; a running shell takes a new caller
# list at once, new code at the next log-in. HANDREL_GNOME_SHELL_VERSION
# (a major version) overrides the one `gnome-shell --version` reports.
# Exit status 1 with the reason on standard error when something is
# missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$here/../handrel/platform/linux/gnome/shell-extension"
uuid="handrel@handrel.org"
target="${XDG_DATA_HOME:-$HOME/.local/share}/gnome-shell/extensions/$uuid"

fail() { echo "gnome-extension: $1" >&2; exit 1; }
usage() { fail "usage: scripts/gnome-extension.sh install [--no-enable] [--quiet] CALLER... | uninstall"; }

# edit_list KEY add|remove: org.gnome.shell's string list KEY with the
# extension added or removed.
edit_list() {
  local current
  current="$(gsettings get org.gnome.shell "$1")" || fail "cannot read org.gnome.shell $1"
  gsettings set org.gnome.shell "$1" "$(python3 - "$current" "$uuid" "$2" <<'PY'
import ast, sys
text, uuid, op = sys.argv[1:]
items = ast.literal_eval(text.removeprefix("@as ").strip())
items = [i for i in items if i != uuid] + ([uuid] if op == "add" else [])
print("[" + ", ".join(repr(i) for i in items) + "]")
PY
)" || fail "cannot write org.gnome.shell $1"
}

command="${1:-}"
[ -n "$command" ] || usage
shift
case "$command" in
  uninstall)
    rm -rf "$target"
    edit_list enabled-extensions remove
    echo "gnome-extension: removed $target (the running shell keeps it until the next log-in)"
    exit 0
    ;;
  install) ;;
  *) usage ;;
esac

enable=1 quiet=0
callers=()
for arg in "$@"; do
  case "$arg" in
    --no-enable) enable=0 ;;
    --quiet) quiet=1 ;;
    -*) usage ;;
    *) [ -x "$arg" ] || fail "caller $arg is not an executable file"
       callers+=("$(realpath "$arg")") ;;
  esac
done
if [ "${#callers[@]}" -eq 0 ] && [ "$quiet" = 0 ]; then
  echo "gnome-extension: no caller named: the extension answers no one until installed again with one" >&2
fi

major="${HANDREL_GNOME_SHELL_VERSION:-}"
if [ -z "$major" ]; then
  command -v gnome-shell >/dev/null || fail "gnome-shell is not installed"
  major="$(gnome-shell --version | sed -nE 's/^GNOME Shell ([0-9]+).*/\1/p')"
fi
[[ "$major" =~ ^[0-9]+$ ]] || fail "cannot tell GNOME Shell's version ('$major')"
if [ "$major" -lt 43 ]; then
  fail "GNOME Shell $major is older than 43, the first this extension serves"
elif [ "$major" -le 44 ]; then
  variant=legacy versions=(43 44)
else
  # Only the generations up to the installed one: a newer shell may change
  # what the module relies on, and is served after installing again.
  variant=module versions=($(seq 45 "$major"))
fi

staging="$(mktemp -d "${TMPDIR:-/tmp}/handrel-extension.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
# The wrapper with service.js in place of its marker line.
awk -v service="$source_dir/service.js" '
  /^\/\/ @service\.js@$/ { while ((getline line < service) > 0) print line; next }
  { print }' "$source_dir/$variant/extension.js" >"$staging/extension.js"
python3 - "$source_dir/metadata.json" "$staging" "${versions[@]}" -- ${callers[@]+"${callers[@]}"} <<'PY'
import json, sys
args = sys.argv[1:]
split = args.index("--")
metadata_in, staging, versions, callers = args[0], args[1], args[2:split], args[split + 1:]
metadata = json.load(open(metadata_in))
metadata["shell-version"] = versions
json.dump(metadata, open(f"{staging}/metadata.json", "w"), indent=2)
json.dump(callers, open(f"{staging}/callers.json", "w"), indent=2)
PY
mkdir -p "$(dirname "$target")"
rm -rf "$target.new"
cp -r "$staging" "$target.new"
chmod 755 "$target.new"
rm -rf "$target"
mv "$target.new" "$target"
[ "$enable" = 0 ] || edit_list enabled-extensions add
[ "$enable" = 0 ] || edit_list disabled-extensions remove
if [ "$quiet" = 0 ]; then
  echo "gnome-extension: installed $uuid for GNOME Shell $major ($variant) in $target"
  echo "gnome-extension: callers: ${callers[*]:-none}"
  echo "gnome-extension: log out and in once: GNOME Shell reads its extensions when it starts"
fi
