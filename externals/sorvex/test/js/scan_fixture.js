'use strict';
// Temporary trees for the scan suites.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// Creates a temporary directory with `files` (relative paths; parent
// folders are made) and returns its path.
function makeTree(files = []) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvex-scan-js-'));
  for (const file of files) {
    fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    fs.writeFileSync(path.join(root, file), file);
  }
  return root;
}

function removeTree(root) {
  fs.rmSync(root, { recursive: true, force: true });
}

function openDescriptors() {
  return fs.readdirSync('/proc/self/fd').length;
}

module.exports = { makeTree, removeTree, openDescriptors };
