'use strict';
// Generates the benchmark tree: 200,000 files in 20,000 folders, of which
// 140,000 files (14,000 folders) lie outside node_modules and .git.
// Usage: node make_tree.js ROOT   (does nothing if ROOT/.complete exists)
const fs = require('node:fs');
const path = require('node:path');

const EXTENSIONS = ['pdf', 'md', 'txt', 'docx', 'js', 'json', 'png', 'ts', 'css', 'html'];

function writeFolder(dir, files, prefix) {
  fs.mkdirSync(dir, { recursive: true });
  for (let i = 0; i < files; i++) {
    const ext = EXTENSIONS[(i * 7 + dir.length) % EXTENSIONS.length];
    fs.writeFileSync(path.join(dir, `${prefix}${i}.${ext}`), 'x'.repeat((i * 37) % 200));
  }
}

function makeTree(root) {
  if (fs.existsSync(path.join(root, '.complete'))) return false;
  fs.rmSync(root, { recursive: true, force: true });
  // Project folders: 20 x 35 x 20 = 14,000 folders of 10 files.
  for (let a = 0; a < 20; a++) {
    for (let b = 0; b < 35; b++) {
      for (let c = 0; c < 20; c++) writeFolder(path.join(root, `proj${a}`, `mod${b}`, `part${c}`), 10, 'doc');
    }
  }
  // node_modules: 250 packages x 20 folders of 10 files = 50,000 files, at
  // the top level and inside projects.
  for (let p = 0; p < 250; p++) {
    const base = p % 2 ? path.join(root, 'node_modules') : path.join(root, `proj${p % 20}`, 'node_modules');
    for (let d = 0; d < 20; d++) writeFolder(path.join(base, `pkg${p}`, `dir${d}`), 10, 'mod');
  }
  // .git: 1,000 folders of 10 files.
  for (let d = 0; d < 1000; d++) writeFolder(path.join(root, '.git', 'objects', `o${d}`), 10, 'obj');
  fs.writeFileSync(path.join(root, '.complete'), '');
  return true;
}

if (require.main === module) {
  const root = process.argv[2];
  if (!root) throw new Error('usage: node make_tree.js ROOT');
  const t0 = Date.now();
  if (makeTree(root)) console.error(`generated ${root} in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
}

module.exports = { makeTree };
