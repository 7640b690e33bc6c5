'use strict';
// Loads the sorvex Node-API addon built by the repository's CMake build.
//
// Lookup order:
//   1. $SORVEX_ADDON: path of a sorvex.node (lets tests load the addon of
//      another build tree, e.g. build-asan or a developer's build dir);
//   2. <repo>/build/lib/sorvex.node (the release tree of scripts/setup.sh).
const path = require('node:path');
const fs = require('node:fs');

function addonPath() {
  const override = process.env.SORVEX_ADDON;
  if (override) return path.resolve(override);
  const candidates = [
    path.join(__dirname, '..', '..', 'build', 'lib', 'sorvex.node'),
  ];
  for (const candidate of candidates) {
    if (fs.existsSync(candidate)) return candidate;
  }
  const error = new Error(
    'sorvex: addon not found; build the repository first ' +
    '(scripts/setup.sh) or set SORVEX_ADDON. Looked at: ' + candidates.join(', '));
  error.code = 'MODULE_NOT_FOUND';
  throw error;
}

module.exports = require(addonPath());
