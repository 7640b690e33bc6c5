# Helpers shared by start.sh and stop.sh (sourced, not run).

# Milliseconds since the epoch, for deadlines of a few seconds.
now_ms() { local t="${EPOCHREALTIME/./}"; echo $(( t / 1000 )); }

# True while the process exists and is not a zombie.
alive() {
  local pid="$1" state
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
  state="$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)"
  [ -n "$state" ] && [ "$state" != Z ]
}

# wait_until SECONDS DESCRIPTION LOG PID COMMAND...: runs COMMAND (quietly)
# until it succeeds; fails (through the caller's `fail`) with DESCRIPTION and
# the log's tail past the deadline, or as soon as process PID (when not "-")
# has exited. Retries are 50 ms apart; nothing waits a fixed time.
wait_until() {
  local seconds="$1" what="$2" log="$3" pid="$4"
  shift 4
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  until "$@" >/dev/null 2>&1; do
    if [ "$pid" != - ] && ! alive "$pid"; then
      fail "exited before it was ready: $what" "$log"
    fi
    if [ "$(now_ms)" -ge "$deadline" ]; then
      fail "no answer within ${seconds} s: $what" "$log"
    fi
    sleep 0.05
  done
}

# bus_name_pid ADDRESS NAME: the pid of the connection owning NAME on the bus
# at ADDRESS (empty when nobody owns it or the bus does not answer).
bus_name_pid() {
  gdbus call --address "$1" --timeout 3 --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$2" 2>/dev/null \
    | sed -nE 's/^\(uint32 ([0-9]+),\)$/\1/p'
}

# bus_connection_pids ADDRESS: the pids of every connection on the bus.
bus_connection_pids() {
  local names name
  names="$(gdbus call --address "$1" --timeout 3 --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.ListNames 2>/dev/null \
    | grep -oE "':[0-9.]+'" | tr -d "'" || true)"
  for name in $names; do
    bus_name_pid "$1" "$name"
  done | sort -un
}
