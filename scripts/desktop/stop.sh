#!/usr/bin/env bash
# Ends a headless desktop that scripts/desktop/start.sh started, by pid:
# every process connected to its session bus or its accessibility bus (the
# applications, and the services D-Bus activated, which are children of init
# rather than of the script: the accessibility bus launcher, its bus daemon,
# the registry), every other process whose XDG_RUNTIME_DIR is the desktop's,
# then the pieces start.sh recorded, newest first. Each gets
# SIGTERM, and SIGKILL if still there after 5 s. Then the desktop's folder is
# removed (kept with HANDREL_DESKTOP_KEEP=1).
#
#   scripts/desktop/stop.sh [DIR]    (default: $HANDREL_DESKTOP_DIR)
#
# Exit status 0 when every process is gone, 1 otherwise (they are named on
# standard error). Safe to run on a desktop that started only in part.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

dir="${1:-${HANDREL_DESKTOP_DIR:-}}"
if [ -z "$dir" ] || [ ! -f "$dir/pids" ]; then
  echo "desktop stop: no desktop folder given (or it has no pids file): '$dir'" >&2
  exit 1
fi

declare -A name_of=()
order=()
add() {
  local pid="$1" name="$2"
  [ -n "$pid" ] && [ -z "${name_of[$pid]:-}" ] || return 0
  name_of[$pid]="$name"
  order+=("$pid")
}

# Never this script nor whoever runs it, even when connected to the bus.
protected=" "
p=$$
while [ -n "$p" ] && [ "$p" -gt 1 ]; do
  protected+="$p "
  p="$(awk '{print $4}' "/proc/$p/stat" 2>/dev/null || true)"
done

session_address=""
if [ -f "$dir/env" ]; then
  session_address="$(set +u; source "$dir/env" >/dev/null 2>&1; echo "${DBUS_SESSION_BUS_ADDRESS:-}")"
fi
a11y_address="$(cat "$dir/a11y-address" 2>/dev/null || true)"

# Processes on the buses first (applications, then activated services).
if [ -n "$a11y_address" ]; then
  for pid in $(bus_connection_pids "$a11y_address"); do add "$pid" "accessibility bus client"; done
  add "$(bus_name_pid "$a11y_address" org.freedesktop.DBus)" "accessibility bus"
fi
if [ -n "$session_address" ]; then
  for pid in $(bus_connection_pids "$session_address"); do add "$pid" "session bus client"; done
fi
# Then whatever else runs in this desktop's runtime folder: services that
# D-Bus activated and that left the buses already (portals, dconf).
runtime="$dir/runtime"
for environ in /proc/[0-9]*/environ; do
  pid="${environ#/proc/}"
  pid="${pid%/environ}"
  tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "XDG_RUNTIME_DIR=$runtime" && add "$pid" "desktop process"
done
# Then what start.sh recorded, newest first.
mapfile -t recorded < <(tac "$dir/pids")
for line in "${recorded[@]}"; do
  add "${line#* }" "${line%% *}"
done

targets=()
for pid in "${order[@]}"; do
  case "$protected" in *" $pid "*) continue ;; esac
  alive "$pid" && targets+=("$pid")
done

wait_gone() {
  local deadline=$(( $(now_ms) + $1 * 1000 )) pid left
  while :; do
    left=0
    for pid in "${targets[@]}"; do alive "$pid" && left=1; done
    [ "$left" = 0 ] && return 0
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

status=0
if [ "${#targets[@]}" -gt 0 ]; then
  for pid in "${targets[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  if ! wait_gone 5; then
    for pid in "${targets[@]}"; do
      if alive "$pid"; then
        echo "desktop stop: ${name_of[$pid]} (pid $pid) ignored SIGTERM; killing it" >&2
        kill -KILL "$pid" 2>/dev/null
      fi
    done
    if ! wait_gone 3; then
      for pid in "${targets[@]}"; do
        alive "$pid" && echo "desktop stop: ${name_of[$pid]} (pid $pid) is still running" >&2
      done
      status=1
    fi
  fi
fi

if [ "${HANDREL_DESKTOP_KEEP:-}" != 1 ]; then
  rm -rf "$dir/runtime" "$dir/config" "$dir/cache" "$dir/data"
  rm -f "$dir"/*.log "$dir/dbus.out" "$dir/a11y-address" "$dir/displayfd" "$dir/env" "$dir/pids" \
    "$dir/watcher.pid" "$dir/program.pid"
  rmdir "$dir" 2>/dev/null || true
fi
exit "$status"
