'use strict';
// Reliability run, by hand (minutes, ~1 GB of inodes): scans a tree of
// 1,000,000 files synchronously and with 8 asynchronous scans at once,
// checks that all agree with 8 synchronous scans and that no descriptor is
// left open.
//   node --max-old-space-size=8192 reliability_1m.js [TREE]
// TREE defaults to /tmp/sorvex-scan-1m-tree (kept for later runs; remove it
// by hand).
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const repo = path.resolve(__dirname, '..', '..');
process.env.SORVEX_ADDON = process.env.SORVEX_ADDON || path.join(repo, 'build', 'lib', 'sorvex.node');
delete process.env.SORVEX_DEBUG;
const sorvex = require(path.join(repo, 'externals', 'sorvex'));
const root = process.argv[2] || '/tmp/sorvex-scan-1m-tree';

function makeTree() {
  if (fs.existsSync(path.join(root, '.complete'))) return;
  const t0 = Date.now();
  // 100 x 100 folders of 100 files: 1,000,000 files in 10,100 folders.
  for (let a = 0; a < 100; a++) {
    for (let b = 0; b < 100; b++) {
      const dir = path.join(root, `a${a}`, `b${b}`);
      fs.mkdirSync(dir, { recursive: true });
      for (let f = 0; f < 100; f++) fs.closeSync(fs.openSync(path.join(dir, `f${f}.txt`), 'w'));
    }
  }
  fs.writeFileSync(path.join(root, '.complete'), '');
  console.log(`generated in ${((Date.now() - t0) / 1000).toFixed(0)} s`);
}

function digest(result) {
  const hash = crypto.createHash('sha256');
  for (const e of result.entries) hash.update(`${e.path}\0${e.size}\0${e.mtimeMs}\n`);
  for (const e of result.errors) hash.update(`${e.code}\0${e.path}\0${e.message}\n`);
  return { entries: result.entries.length, errors: result.errors.length, hash: hash.digest('hex') };
}

const fdCount = () => fs.readdirSync('/proc/self/fd').length;

async function main() {
  makeTree();
  const args = [root, ['**/*'], ['**/b7/**'], []];
  const before = fdCount();
  let t0 = Date.now();
  const sync = [];
  for (let i = 0; i < 8; i++) sync.push(digest(sorvex.scanDirectory(...args)));
  console.log(`8 synchronous scans: ${Date.now() - t0} ms, ${sync[0].entries} entries`);
  t0 = Date.now();
  const asyncDigests = await Promise.all(
    Array.from({ length: 8 }, () => sorvex.scanDirectoryAsync(...args).then(digest)));
  console.log(`8 asynchronous scans at once: ${Date.now() - t0} ms`);
  for (const d of [...sync, ...asyncDigests]) assert.deepEqual(d, sync[0]);
  assert.equal(sync[0].entries, 1000000 - 100 * 100 + 1);  // + the .complete marker
  assert.equal(fdCount(), before);
  console.log('ok: all 16 scans agree, descriptors', before, '->', fdCount(),
    `, peak RSS ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MB`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
