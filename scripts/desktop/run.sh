#!/usr/bin/env bash
# Runs a program inside a fresh headless desktop and returns its exit status:
# starts the desktop (scripts/desktop/start.sh for an X11 session, the
# default; start-gnome.sh or start-kwin.sh for GNOME's or KDE's Wayland
# session when HANDREL_DESKTOP_SESSION is gnome or kde), runs PROGRAM with DISPLAY,
# DBUS_SESSION_BUS_ADDRESS and the desktop's XDG folders in its environment,
# and stops the desktop on every way out (normal end, failure, SIGINT,
# SIGTERM, SIGHUP).
#
#   scripts/desktop/run.sh PROGRAM [ARGS...]
#
# When the desktop cannot start, the reason goes to standard error and the
# status is 1 without running PROGRAM.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ "$#" -eq 0 ]; then
  echo "usage: scripts/desktop/run.sh PROGRAM [ARGS...]" >&2
  exit 2
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/handrel-desktop.XXXXXX")"
child=""
finish() {
  local status=$?
  trap '' INT TERM HUP
  [ ! -f "$dir/watcher.pid" ] || kill "$(cat "$dir/watcher.pid")" 2>/dev/null
  if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
    kill -TERM "$child" 2>/dev/null
    wait "$child" 2>/dev/null
  fi
  # start.sh cleans up after itself when it fails (and removes the folder).
  if [ -f "$dir/pids" ]; then
    bash "$here/stop.sh" "$dir" >&2 || echo "run.sh: the desktop did not stop cleanly" >&2
  fi
  rmdir "$dir" 2>/dev/null
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

case "${HANDREL_DESKTOP_SESSION:-x11}" in
  x11) starter=start.sh ;;
  gnome) starter=start-gnome.sh ;;
  kde) starter=start-kwin.sh ;;
  *) echo "run.sh: HANDREL_DESKTOP_SESSION must be x11, gnome or kde, not '$HANDREL_DESKTOP_SESSION'" >&2; exit 2 ;;
esac
if ! bash "$here/$starter" "$dir" >/dev/null; then
  echo "run.sh: the headless desktop did not start (reason above); not running $1" >&2
  exit 1
fi
# shellcheck disable=SC1091
source "$dir/env"

# Should this script be killed outright (SIGKILL, say a test runner's time
# limit), a watcher outside its process tree ends the program and stops the
# desktop once it is gone. It checks once a second and is ended on every
# ordinary way out.
( setsid bash -c 'echo $$ >"$2/watcher.pid"
    while kill -0 "$1" 2>/dev/null; do sleep 1; done
    [ ! -f "$2/program.pid" ] || kill "$(cat "$2/program.pid")" 2>/dev/null
    exec bash "$3/stop.sh" "$2"' watcher $$ "$dir" "$here" </dev/null >/dev/null 2>&1 & )

# In the background so that a signal reaches the traps at once; standard
# input stays the caller's.
"$@" <&0 &
child=$!
echo "$child" >"$dir/program.pid"
wait "$child"
status=$?
child=""
exit "$status"
