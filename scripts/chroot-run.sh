#!/usr/bin/env bash
# Runs a command inside a Debian root file system (chroot) with /proc, /sys,
# /dev, /dev/pts and a fresh /dev/shm mounted into it, and returns the
# command's status. The mounts live in a private mount namespace of this
# script's own: they are undone on every way out, and should this script be
# killed outright they go with the namespace, never touching the host's
# mounts. The command starts as root in /root with a clean environment
# (HOME, PATH, LANG=C.UTF-8, no standard input), as a login on a bare
# machine would give it. CHROOT_RUN_BINDS may name host folders (absolute,
# separated by spaces) to be bound at the same paths inside. Needs root.
#
#   [CHROOT_RUN_BINDS="DIR..."] scripts/chroot-run.sh ROOT COMMAND [ARGS...]
set -uo pipefail
if [ "$#" -lt 2 ] || [ ! -d "$1" ]; then
  echo "usage: scripts/chroot-run.sh ROOT COMMAND [ARGS...]" >&2
  exit 2
fi
root="$(cd "$1" && pwd)"
shift

if [ "${CHROOT_RUN_NAMESPACE:-}" != "$root" ]; then
  CHROOT_RUN_NAMESPACE="$root" exec unshare --mount --propagation private bash "$0" "$root" "$@"
fi

mounted=()
child=""
finish() {
  local status=$?
  trap '' INT TERM HUP
  if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
    kill -TERM "$child" 2>/dev/null
    wait "$child" 2>/dev/null
  fi
  local k
  for (( k = ${#mounted[@]} - 1; k >= 0; k-- )); do
    umount "${mounted[k]}" 2>/dev/null || umount -l "${mounted[k]}"
  done
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# mount_into TARGET MOUNT-ARGS...: mounts under ROOT and remembers it.
mount_into() {
  local target="$root$1"
  shift
  mkdir -p "$target"
  mount "$@" "$target" || { echo "chroot-run.sh: cannot mount $target" >&2; exit 1; }
  mounted+=("$target")
}
mount_into /proc -t proc proc
mount_into /sys --bind /sys
mount_into /dev --bind /dev
mount_into /dev/pts --bind /dev/pts
mount_into /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
for dir in ${CHROOT_RUN_BINDS:-}; do
  mount_into "$dir" --bind "$dir"
done

# In the background so that a signal reaches the traps at once.
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /root && exec "$@"' chroot-run "$@" </dev/null &
child=$!
wait "$child"
status=$?
child=""
exit "$status"
