#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for this project: Debian packages, npm
# packages, and the release build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
sudo_=""; [ "$(id -u)" = 0 ] || sudo_=sudo
if [ -z "${SKIP_APT:-}" ]; then
  $sudo_ apt-get update -qq
  $sudo_ apt-get install -y -qq --no-install-recommends \
    $(grep -v -e '^#' -e '^$' scripts/apt-packages.txt) >/dev/null
fi
for pkg in externals/sorvex; do
  if [ -f "$pkg/package.json" ]; then
    (cd "$pkg" && npm install --no-audit --no-fund --loglevel=error)
  fi
done
cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j2
