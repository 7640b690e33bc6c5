#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for this project: Debian packages, npm
# packages, and the release build in build/.
#
# Node.js may be Debian's own (nodejs 18, which comes without npm and
# without the Node-API headers: those are the packages npm and libnode-dev)
# or one installed from elsewhere that brings both and conflicts with
# Debian's npm; so npm and libnode-dev are installed only when missing.
# SKIP_APT=1 installs no Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
sudo_=""; [ "$(id -u)" = 0 ] || sudo_=sudo

# Prints the Debian packages that the installed Node.js still lacks.
missing_node_parts() {
  command -v npm >/dev/null || echo npm
  local prefix
  prefix="$(node -p 'path.dirname(path.dirname(fs.realpathSync(process.execPath)))')"
  [ -f "$prefix/include/node/node_api.h" ] || [ -f /usr/include/node/node_api.h ] || echo libnode-dev
}

if [ -z "${SKIP_APT:-}" ]; then
  $sudo_ apt-get update -qq
  $sudo_ apt-get install -y -qq --no-install-recommends \
    $(grep -v -e '^#' -e '^$' scripts/apt-packages.txt) >/dev/null
  node_parts="$(missing_node_parts)"
  if [ -n "$node_parts" ]; then
    $sudo_ apt-get install -y -qq --no-install-recommends $node_parts >/dev/null
  fi
fi
for pkg in externals/sorvex clients/node; do
  if [ -f "$pkg/package.json" ]; then
    (cd "$pkg" && npm install --no-audit --no-fund --loglevel=error)
  fi
done
cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j2
