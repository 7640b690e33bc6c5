'use strict';
// Where the helper programs are: the build folder of the repository this
// package sits in (clients/node inside it), or the folder that the
// environment variable HANDREL_BIN_DIR names (a test run points it at the
// build tree under test).

const path = require('node:path');

const REPO_ROOT = path.resolve(__dirname, '..', '..', '..');

function helperBinDir() {
  return process.env.HANDREL_BIN_DIR || path.join(REPO_ROOT, 'build', 'bin');
}

// The program and arguments of the helper: handrel-sim over `scene` when one
// is given, else handrel on the session's desktop. `helper` replaces the
// program's path.
function helperCommand({ helper, scene } = {}) {
  if (scene !== undefined) {
    return { command: helper || path.join(helperBinDir(), 'handrel-sim'), args: [path.resolve(scene)] };
  }
  return { command: helper || path.join(helperBinDir(), 'handrel'), args: [] };
}

module.exports = { helperBinDir, helperCommand, REPO_ROOT };
