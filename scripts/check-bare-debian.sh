#!/usr/bin/env bash
# A by-hand check that the README's set-up holds on a bare Debian 12:
# bootstraps a minimal Debian 12 root file system (debootstrap, variant
# minbase, from the Debian archive this machine's apt uses), copies this
# work tree into it at the same path (tracked files as they are now, no
# build folders), and inside it, in a chroot (scripts/chroot-run.sh), runs
#   bash scripts/setup.sh && bash scripts/demo.sh      (and with --test,
#   bash scripts/test.sh)
# Prints each step's time and status, the root file system's size, and a
# last line "bare-debian: PASS" or "bare-debian: FAIL (step)"; the exit
# status is 0 only on a pass. Every process left in the root is ended by
# pid and the folder is removed on every way out (--keep leaves the folder;
# on a failure the step logs stay and their path is printed).
# --share-ccache lends the root this machine's compiler cache (bound in, the
# same settings), so that a build already made here is not made again: it
# changes no package, header or download, only the build's time.
#
#   sudo bash scripts/check-bare-debian.sh [--test] [--keep] [--share-ccache]
#
# Needs root, git and debootstrap (installed from Debian when missing), the
# Debian archive and the npm registry. WORK_DIR (default /var/tmp) holds the
# root; MIRROR and SECURITY_MIRROR name other archives.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
run_tests=""; keep=""; share_ccache=""
for arg in "$@"; do
  case "$arg" in
    --test) run_tests=1 ;;
    --keep) keep=1 ;;
    --share-ccache) share_ccache=1 ;;
    *) echo "usage: scripts/check-bare-debian.sh [--test] [--keep] [--share-ccache]" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" != 0 ]; then
  echo "check-bare-debian.sh: debootstrap, mount and chroot need root" >&2
  exit 2
fi
export DEBIAN_FRONTEND=noninteractive
if ! command -v debootstrap >/dev/null; then
  apt-get update -qq && apt-get install -y -qq --no-install-recommends debootstrap >/dev/null || exit 1
fi

# The archive (and security archive) for bookworm that this machine's apt uses.
archive_of() {
  apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 2>/dev/null | awk -v r="$1" '$1 == r { print $2; exit }'
}
mirror="${MIRROR:-$(archive_of bookworm)}"
security="${SECURITY_MIRROR:-$(archive_of bookworm-security)}"
if [ -z "$mirror" ]; then
  echo "check-bare-debian.sh: no bookworm archive in this machine's apt sources; set MIRROR" >&2
  exit 2
fi

work="$(mktemp -d "${WORK_DIR:-/var/tmp}/handrel-bare-debian.XXXXXX")"
root="$work/root"
logs="$work/logs"
mkdir -p "$logs"
result="FAIL (interrupted)"
step_pid=""

# Ends every process whose root directory is the bootstrapped one: only this
# script started processes there. TERM first, KILL what is left after 5 s.
end_processes_in_root() {
  local signal pid pids tries
  for signal in TERM KILL; do
    pids=()
    for pid in /proc/[0-9]*; do
      [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && pids+=("${pid#/proc/}")
    done
    [ "${#pids[@]}" -gt 0 ] || return 0
    kill -"$signal" "${pids[@]}" 2>/dev/null
    for (( tries = 0; tries < 50; tries++ )); do
      local alive=0
      for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
      [ "$alive" = 0 ] && return 0
      sleep 0.1
    done
  done
}

finish() {
  local status=$?
  trap '' INT TERM HUP
  if [ -n "$step_pid" ] && kill -0 "$step_pid" 2>/dev/null; then
    kill -TERM "$step_pid" 2>/dev/null
  fi
  end_processes_in_root
  [ -z "$step_pid" ] || wait "$step_pid" 2>/dev/null
  # scripts/chroot-run.sh mounts in a namespace of its own; should anything
  # still be mounted below the root here, it is undone before any removal.
  awk -v r="$root" 'index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r |
    while read -r target; do umount "$target" 2>/dev/null || umount -l "$target"; done
  if awk -v r="$root" 'index($5, r "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    echo "check-bare-debian.sh: mounts remain below $root; not removing $work" >&2
  elif [ -n "$keep" ]; then
    echo "root file system kept: $root"
  elif [ "$status" = 0 ]; then
    rm -rf --one-file-system "$work"
  else
    rm -rf --one-file-system "$root"
    echo "step logs: $logs"
  fi
  echo "bare-debian: $result"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# step NAME COMMAND...: runs one step with its output in logs/NAME.log,
# prints its time and status; on failure prints the log's end and stops.
# In the background so that a signal reaches the traps at once.
step() {
  local name="$1" started=$SECONDS status
  shift
  "$@" >"$logs/$name.log" 2>&1 </dev/null &
  step_pid=$!
  wait "$step_pid"
  status=$?
  step_pid=""
  printf '%-12s %5d s  %s\n' "$name" $(( SECONDS - started )) "$([ "$status" = 0 ] && echo ok || echo "failed ($status)")"
  if [ "$status" != 0 ]; then
    tail -n 40 "$logs/$name.log" | sed 's/^/    /'
    result="FAIL ($name)"
    exit 1
  fi
}
binds=""
in_root() { CHROOT_RUN_BINDS="$binds" bash "$repo/scripts/chroot-run.sh" "$root" "$@"; }

# A bare machine's apt sources, the host's name resolution, no service
# started by a package's installation (there is no init in a chroot), and
# the work tree as it is now (committed or not; untracked files are left out).
configure_root() {
  {
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    [ -z "$security" ] || echo "deb $security bookworm-security main"
  } >"$root/etc/apt/sources.list"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod +x "$root/usr/sbin/policy-rc.d"
  local snapshot
  snapshot="$(git -C "$repo" stash create)" || return 1
  mkdir -p "$root$repo"
  git -C "$repo" archive "${snapshot:-HEAD}" | tar -x -C "$root$repo" || return 1
  if [ -n "$share_ccache" ]; then
    binds="$(ccache -k cache_dir)"
    mkdir -p "$root/root/.config/ccache"
    for key in cache_dir base_dir max_size; do
      echo "$key = $(ccache -k "$key")"
    done >"$root/root/.config/ccache/ccache.conf"
  fi
}

echo "bare Debian 12 in $root (archive $mirror${share_ccache:+, with the host compiler cache})"
total_started=$SECONDS
step debootstrap debootstrap --variant=minbase bookworm "$root" "$mirror"
configure_root || { result="FAIL (configure)"; exit 1; }
step setup in_root bash -c 'cd "$1" && bash scripts/setup.sh' setup "$repo"
step demo in_root bash -c 'cd "$1" && bash scripts/demo.sh' demo "$repo"
if grep -q '<no reply>' "$logs/demo.log"; then
  echo "demo: a request went unanswered"
  result="FAIL (demo)"
  exit 1
fi
if [ -n "$run_tests" ]; then
  step test in_root bash -c 'cd "$1" && bash scripts/test.sh' test "$repo"
fi
in_root bash -c 'echo "node $(node --version), npm $(npm --version)"; dpkg-query -W -f "\${Package} \${Version}\n" nodejs npm libnode-dev 2>/dev/null'
printf '%-12s %5d s\n' total $(( SECONDS - total_started ))
echo "root file system: $(du -sh --one-file-system "$root" | cut -f1)"
result=PASS
