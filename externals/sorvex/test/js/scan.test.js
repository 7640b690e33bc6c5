'use strict';
// The scan exports as the host sees them: result shapes, conversions, the
// asynchronous twins, descriptors, scope folders and debug lines.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const sorvex = require('../..');
const { makeTree, removeTree, openDescriptors } = require('./scan_fixture');

const addonEntry = path.join(__dirname, '..', '..');

test('a scan returns entries and errors with their properties in order', (t) => {
  const root = makeTree(['docs/a.pdf', 'b.md', 'node_modules/x/c.md']);
  t.after(() => removeTree(root));
  fs.symlinkSync('docs', path.join(root, 'link'));
  const result = sorvex.scanDirectory(root, ['**/*'], ['**/node_modules/**'], []);
  assert.deepEqual(Object.keys(result), ['entries', 'errors']);
  assert.deepEqual(result.errors, []);
  assert.deepEqual(result.entries.map((e) => e.path).sort(), ['b.md', 'docs/a.pdf']);
  for (const entry of result.entries) {
    assert.deepEqual(Object.keys(entry), ['path', 'size', 'mtimeMs']);
    const stat = fs.lstatSync(path.join(root, entry.path));
    assert.equal(entry.size, stat.size);
    assert.equal(entry.mtimeMs, stat.mtimeMs);
  }
  const missing = sorvex.scanDirectory(path.join(root, 'missing'), [], [], []);
  assert.deepEqual(Object.keys(missing.errors[0]), ['code', 'path', 'message']);
  assert.equal(missing.errors[0].code, 'NotFound');
  assert.equal(missing.errors[0].path, path.join(root, 'missing'));
  assert.match(missing.errors[0].message, / \(os error 2\)$/);
});

test('large results keep every path, size and time, whatever the names', (t) => {
  // More entries than one conversion chunk holds, names of one and two
  // bytes per character and beyond, and sizes around the small-integer and
  // 32-bit limits.
  const root = makeTree();
  t.after(() => removeTree(root));
  const names = ['plain', 'caf\u00e9', '\u{1F600}-x', '\u0915\u094D\u0937'];
  for (let d = 0; d < 70; d++) {
    const dir = path.join(root, `${names[d % names.length]}-${d}`);
    fs.mkdirSync(dir);
    for (let f = 0; f < 1000; f++) fs.closeSync(fs.openSync(path.join(dir, `${names[f % names.length]}${f}.txt`), 'w'));
  }
  const sizes = [0x3fffffff, 0x40000000, 2 ** 32 + 7, 2 ** 40 + 1];
  sizes.forEach((size, i) => fs.truncateSync(path.join(root, 'plain-0', `plain${4 * i}.txt`), size));
  fs.writeFileSync(Buffer.from(path.join(root, 'bad-\xff.txt').replace('\xff', '\u00ff'), 'latin1'), 'xyz');

  const result = sorvex.scanDirectory(root, ['**/*'], [], []);
  assert.deepEqual(result.errors, []);
  assert.equal(result.entries.length, 70001);
  const seen = new Set();
  for (const entry of result.entries) {
    assert.deepEqual(Object.getOwnPropertyDescriptors(entry), {
      path: { value: entry.path, writable: true, enumerable: true, configurable: true },
      size: { value: entry.size, writable: true, enumerable: true, configurable: true },
      mtimeMs: { value: entry.mtimeMs, writable: true, enumerable: true, configurable: true },
    });
    seen.add(entry.path);
    if (entry.path === 'bad-\ufffd.txt') {
      assert.equal(entry.size, 3);
      continue;
    }
    const stat = fs.lstatSync(path.join(root, entry.path));
    assert.equal(entry.size, stat.size, entry.path);
    assert.equal(entry.mtimeMs, stat.mtimeMs, entry.path);
  }
  assert.equal(seen.size, 70001);
  assert.ok(seen.has('bad-\ufffd.txt'));
  for (const [i, size] of sizes.entries()) {
    assert.equal(result.entries.find((e) => e.path === `plain-0/plain${4 * i}.txt`).size, size);
  }
});

test('an invalid pattern is reported in the result, not thrown', () => {
  for (const scan of [sorvex.scanDirectory, sorvex.scanDirectoryScoped]) {
    assert.deepEqual(scan('/some/dir', ['a['], [], [], []), {
      entries: [],
      errors: [{
        code: 'GlobPatternInvalid',
        path: '/some/dir',
        message: "Invalid glob pattern: error parsing glob 'a[': unclosed character class; missing ']'",
      }],
    });
  }
});

test('arguments are converted without coercion, before any promise exists', () => {
  const cases = [
    [[42, [], [], []], 'StringExpected'],
    [['/', 'x', [], []], 'ArrayExpected'],
    [['/', [], [1], []], 'StringExpected'],
    [['/', [], [], undefined], 'ArrayExpected'],
  ];
  for (const [args, code] of cases) {
    for (const scan of [sorvex.scanDirectory, sorvex.scanDirectoryAsync]) {
      assert.throws(() => scan(...args), (e) => e instanceof Error && e.code === code, `${scan.name} ${code}`);
    }
  }
  assert.throws(() => sorvex.scanDirectoryScoped('/', [], [], []), { code: 'ArrayExpected' });
  assert.throws(() => sorvex.scanDirectoryScopedAsync('/', [], [], [], [null]), { code: 'StringExpected' });
});

test('scoped scans: an empty list is the whole root; invalid folders are ignored', (t) => {
  const root = makeTree(['a/b/f', 'a/g', 'ab/h', 'top']);
  t.after(() => removeTree(root));
  const whole = sorvex.scanDirectory(root, [], [], []);
  assert.deepEqual(sorvex.scanDirectoryScoped(root, [], [], [], []), whole);
  assert.deepEqual(sorvex.scanDirectoryScoped(root, [], [], [], ['/abs', ' . ']), whole);
  assert.deepEqual(sorvex.scanDirectoryScoped(root, [], [], [], ['../x']), { entries: [], errors: [] });
  const scoped = sorvex.scanDirectoryScoped(root, [], [], [], ['a/b', 'a']);
  assert.deepEqual(scoped.entries.map((e) => e.path).sort(), ['a/b/f', 'a/g']);
});

test('asynchronous scans resolve with what the synchronous ones return', async (t) => {
  const files = [];
  for (let i = 0; i < 40; i++) for (let j = 0; j < 25; j++) files.push(`d${i}/s${j % 5}/f${j}.txt`);
  const root = makeTree(files);
  t.after(() => removeTree(root));
  const args = [root, ['**/*.txt'], ['d1/**'], ['txt']];
  const sync = sorvex.scanDirectory(...args);
  assert.equal(sync.entries.length, 975);
  const before = openDescriptors();
  const results = await Promise.all(Array.from({ length: 8 }, () => sorvex.scanDirectoryAsync(...args)));
  for (const result of results) assert.deepEqual(result, sync);
  assert.deepEqual(await sorvex.scanDirectoryScopedAsync(...args, ['d2', 'd3']),
    sorvex.scanDirectoryScoped(...args, ['d2', 'd3']));
  const missing = await sorvex.scanDirectoryAsync(path.join(root, 'missing'), [], [], []);
  assert.equal(missing.errors[0].code, 'NotFound');
  assert.equal(openDescriptors(), before);
});

test('asynchronous scans of many entries arrive whole and in walk order', async (t) => {
  const files = [];
  for (let i = 0; i < 120; i++) for (let j = 0; j < 200; j++) files.push(`d${i}/f${j}.md`);
  const root = makeTree(files);
  t.after(() => removeTree(root));
  const sync = sorvex.scanDirectory(root, [], [], []);
  assert.equal(sync.entries.length, 24000);
  // Woken for each batch while the JS thread is free.
  assert.deepEqual(await sorvex.scanDirectoryAsync(root, [], [], []), sync);
  // With the JS thread kept busy, the batches wait for the completion.
  const pending = sorvex.scanDirectoryAsync(root, [], [], []);
  const busyUntil = Date.now() + 300;
  while (Date.now() < busyUntil);
  assert.deepEqual(await pending, sync);
  // A worker thread whose environment ends while its scans still walk:
  // their batches find the environment gone, and nothing breaks.
  const child = runNode(`
    const { Worker } = require('node:worker_threads');
    const code = 'const s = require(' + JSON.stringify(${JSON.stringify(addonEntry)}) + ');' +
      'for (let i = 0; i < 4; i++) s.scanDirectoryAsync(' + JSON.stringify(${JSON.stringify(root)}) + ', [], [], []);' +
      'setTimeout(() => process.exit(0), 20);';
    let left = 5;
    const next = () => { if (left-- > 0) new Worker(code, { eval: true }).on('exit', next); else console.log('done'); };
    next();
  `);
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stdout.trim(), 'done');
});

// Runs `code` in a fresh node (with this build's addon) and returns
// { status, stdout, stderr }.
function runNode(code, { env = {}, shellPrefix = '' } = {}) {
  const script = `const sorvex = require(${JSON.stringify(addonEntry)});\n${code}`;
  const command = `${shellPrefix}exec "${process.execPath}" -e "$SCRIPT"`;
  return spawnSync('/bin/sh', ['-c', command], {
    env: { ...process.env, SCRIPT: script, ...env },
    encoding: 'utf8',
  });
}

test('a worker terminated during synchronous scans ends alone', (t) => {
  const files = [];
  for (let i = 0; i < 50; i++) for (let j = 0; j < 100; j++) files.push(`d${i}/f${j}`);
  const root = makeTree(files);
  t.after(() => removeTree(root));
  const child = runNode(`
    const { Worker } = require('node:worker_threads');
    const code = 'const s = require(' + JSON.stringify(${JSON.stringify(addonEntry)}) + ');' +
      'require("node:worker_threads").parentPort.postMessage("scanning");' +
      'for (;;) s.scanDirectory(' + JSON.stringify(${JSON.stringify(root)}) + ', [], [], []);';
    let left = 6;
    const next = () => {
      if (left-- <= 0) return console.log('done');
      const worker = new Worker(code, { eval: true });
      worker.on('message', () => setTimeout(() => worker.terminate(), 10 + 7 * left));
      worker.on('exit', next);
    };
    next();
  `);
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stdout.trim(), 'done');
});

test('with a low descriptor limit, deep wide trees report openat failures and leak nothing', (t) => {
  const files = [];
  for (let i = 0; i < 120; i++) files.push(`w${i}/d/e/f`);
  const root = makeTree(files);
  t.after(() => removeTree(root));
  const child = runNode(`
    const fs = require('node:fs');
    const count = () => fs.readdirSync('/proc/self/fd').length;
    const before = count();
    const sync = sorvex.scanDirectory(${JSON.stringify(root)}, [], [], []);
    const afterSync = count();
    sorvex.scanDirectoryAsync(${JSON.stringify(root)}, [], [], []).then((async) => {
      console.log(JSON.stringify({ before, afterSync, afterAsync: count(),
        entries: sync.entries.length, errors: sync.errors, asyncErrors: async.errors.length }));
    });`, { shellPrefix: 'ulimit -n 64 && ', env: { SORVEX_DEBUG: '' } });
  assert.equal(child.status, 0, child.stderr);
  const report = JSON.parse(child.stdout);
  assert.equal(report.afterSync, report.before);
  assert.equal(report.afterAsync, report.before);
  assert.ok(report.errors.length > 0 && report.asyncErrors > 0);
  assert.ok(report.entries > 0);
  for (const error of report.errors) {
    assert.equal(error.code, 'Uncategorized');
    assert.match(error.message, /\(os error 24\)$/);
  }
  assert.match(child.stderr, /^\[scan_mac\] openat child FAILED for "w\d+": .*\(os error 24\)$/m);
});

test('debug lines follow SORVEX_DEBUG, read at every line', (t) => {
  const root = makeTree(['a.md']);
  t.after(() => removeTree(root));
  fs.symlinkSync('a.md', path.join(root, 'l'));
  const code = `sorvex.scanDirectoryScoped(${JSON.stringify(root)}, ['*.md'], [], ['MD'], ['.']);
    delete process.env.SORVEX_DEBUG;
    sorvex.scanDirectory(${JSON.stringify(root)}, [], [], []);`;
  const child = runNode(code, { env: { SORVEX_DEBUG: '' } });
  assert.equal(child.status, 0, child.stderr);
  const lines = child.stderr.split('\n').filter(Boolean);
  const q = JSON.stringify(root);
  const expected = [
    `[scan_directory] dir=${q}, include=["*.md"], exclude=[], supported_ext=["MD"], scope_folders=["."]`,
    '[filter] new: include=["*.md"], exclude=[], supported_ext=["MD"]',
    '[filter]   compiling include pattern: "*.md"',
    '[filter] compiled: include=active, exclude=none',
    `[scan_mac] scanning dir: ${q}`,
  ];
  assert.deepEqual(lines.slice(0, 5), expected);
  assert.deepEqual(lines.slice(5, 7).sort(), ['[filter] KEEP file: "a.md"', '[scan_mac] SKIP symlink: "l"']);
  assert.deepEqual(lines.slice(7), ['[scan_directory] done: 1 entries, 0 errors']);
});
