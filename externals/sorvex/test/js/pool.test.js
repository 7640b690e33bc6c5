'use strict';
// NativeHasherPool as JS sees it.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { NativeHasherPool, computeHashVerified } = require('../..');

let dir;
test.before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvex-pool-js-')); });
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

function write(name, content) {
  const file = path.join(dir, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
  const st = fs.lstatSync(file);
  return { file, size: st.size, mtimeMs: st.mtimeMs };
}

const hash = (pool, file, size, mtimeMs) => new Promise((resolve) => {
  pool.computeHash(file, size, mtimeMs, (err, result) => resolve({ err, result }));
});

const processors = os.cpus().length;
const expectedMax = Math.max(processors - 1, 1);

test('construction: options, modes and their errors', () => {
  new NativeHasherPool();
  new NativeHasherPool(undefined);
  new NativeHasherPool(null);
  new NativeHasherPool({ hashMode: 'content-only' });
  new NativeHasherPool({ hashMode: 'filename-and-content', other: 1 });
  const fails = (options, code, message) => assert.throws(() => new NativeHasherPool(options), (e) => {
    assert.equal(e.code, code);
    if (typeof message === 'string') assert.equal(e.message, message); else assert.match(e.message, message);
    return true;
  });
  fails({}, 'InvalidArg', 'Missing field `hashMode`');
  fails({ hashMode: undefined }, 'InvalidArg', 'Missing field `hashMode`');
  fails(5, 'InvalidArg', 'Missing field `hashMode`');
  fails({ hashMode: 'Content-Only' }, 'GenericFailure', '지원하지 않는 hashMode');
  fails({ hashMode: '' }, 'GenericFailure', '지원하지 않는 hashMode');
  fails({ hashMode: 3 }, 'StringExpected', / on NativeHasherOptions\.hashMode$/);
  fails({ hashMode: null }, 'StringExpected', / on NativeHasherOptions\.hashMode$/);
  assert.throws(() => NativeHasherPool(), /without 'new'/);
});

test('fresh pool metrics: shape, order and values', () => {
  const m = new NativeHasherPool().getMetrics();
  assert.deepEqual(Object.keys(m), ['minWorkers', 'maxWorkers', 'initialWorkers', 'workerCount', 'aliveWorkers',
    'activeJobs', 'queuedJobs', 'completedJobs', 'failedJobs', 'bytesHashed', 'currentWorkers',
    'resourceMaxWorkers', 'phase', 'throughputMbps', 'tuningSamples', 'processIo']);
  assert.equal(m.minWorkers, 1);
  assert.equal(m.maxWorkers, expectedMax);
  assert.equal(m.initialWorkers, Math.min(expectedMax, 2));
  assert.equal(m.currentWorkers, m.initialWorkers);
  assert.equal(m.resourceMaxWorkers, m.initialWorkers);
  assert.ok(m.workerCount === 0 || m.workerCount === m.initialWorkers);
  assert.equal(m.phase, 'Converged');
  assert.equal(m.throughputMbps, 0);
  assert.deepEqual(m.tuningSamples, []);
  assert.deepEqual(Object.keys(m.processIo), ['byteCountersSupported', 'operationCountersSupported',
    'readBytesTotal', 'writeBytesTotal', 'readOperationCountTotal', 'writeOperationCountTotal']);
  assert.equal(m.processIo.operationCountersSupported, false);
  assert.equal(m.processIo.readOperationCountTotal, 0);
  assert.equal(m.processIo.writeOperationCountTotal, 0);
  assert.equal(typeof m.processIo.byteCountersSupported, 'boolean');
  if (fs.existsSync('/proc/self/io')) {
    let readable = true;
    try { fs.readFileSync('/proc/self/io'); } catch { readable = false; }
    assert.equal(m.processIo.byteCountersSupported, readable);
  }
});

test('results equal computeHashVerified; counters follow outcomes', async () => {
  const pool = new NativeHasherPool();
  const f = write('thousand', crypto.randomBytes(1000));
  const [ok, missing] = await Promise.all([
    hash(pool, f.file, f.size, f.mtimeMs),
    hash(pool, path.join(dir, 'missing'), 10, 0),
  ]);
  assert.equal(ok.err, null);
  assert.deepEqual(Object.keys(ok.result),
    ['hash', 'kind', 'message', 'queueWaitMs', 'computeDurationMs', 'totalDurationMs']);
  assert.equal(ok.result.kind, 'Ok');
  assert.equal(ok.result.hash, computeHashVerified(f.file, f.size, f.mtimeMs).hash);
  assert.ok(ok.result.totalDurationMs >= ok.result.computeDurationMs);
  assert.ok(ok.result.totalDurationMs >= ok.result.queueWaitMs);
  assert.equal(missing.err, null);
  assert.equal(missing.result.kind, 'ComputeError');
  assert.match(missing.result.message, /^stat failed: /);
  const m = pool.getMetrics();
  assert.equal(m.completedJobs, 1);
  assert.equal(m.failedJobs, 1);
  assert.equal(m.bytesHashed, 1000);
  assert.equal(m.queuedJobs, 0);
});

test('size conversion: 1.9 verifies against 1, negative against 0', async () => {
  const pool = new NativeHasherPool();
  const one = write('one', 'x');
  const empty = write('empty', '');
  assert.equal((await hash(pool, one.file, 1.9, one.mtimeMs)).result.kind, 'Ok');
  assert.equal((await hash(pool, empty.file, -3, empty.mtimeMs)).result.kind, 'Ok');
  assert.equal((await hash(pool, one.file, -3, one.mtimeMs)).result.message, 'actual=1, expected=0');
});

test('filename-and-content: names matter, NFD equals NFC', async () => {
  const pool = new NativeHasherPool({ hashMode: 'filename-and-content' });
  const a = write('a/same.txt', 'content');
  const b = write('b/other.txt', 'content');
  const nfc = write('c/caf\u00e9.txt', 'content');
  const nfd = write('d/cafe\u0301.txt', 'content');
  const [ra, rb, rc, rd] = await Promise.all([a, b, nfc, nfd].map((f) => hash(pool, f.file, f.size, f.mtimeMs)));
  assert.equal(ra.result.hash, crypto.createHash('md5').update('same.txtcontent').digest('hex'));
  assert.notEqual(ra.result.hash, rb.result.hash);
  assert.equal(rc.result.hash, rd.result.hash);
  assert.equal(rc.result.hash, crypto.createHash('md5').update('caf\u00e9.txtcontent', 'utf8').digest('hex'));
});

test('setResourceMaxWorkers stores max(n, 1) and never throws for numbers', () => {
  const pool = new NativeHasherPool();
  for (const n of [0, -3, NaN, 0.5]) {
    assert.equal(pool.setResourceMaxWorkers(n), undefined);
    assert.equal(pool.getMetrics().resourceMaxWorkers, 1);
  }
  pool.setResourceMaxWorkers(16.7);
  assert.equal(pool.getMetrics().resourceMaxWorkers, 16);
  assert.throws(() => pool.setResourceMaxWorkers('2'), (e) => e.code === 'NumberExpected');
});

test('ten thousand computeHash calls in one tick return at once and are each answered once', async (t) => {
  const pool = new NativeHasherPool();
  const f = write('small', crypto.randomBytes(512));
  const n = 10000;
  const seen = new Uint8Array(n);
  let done = 0;
  let finish;
  const all = new Promise((resolve) => { finish = resolve; });
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) {
    pool.computeHash(i % 2 ? f.file : path.join(dir, `none-${i}`), f.size, f.mtimeMs, (err, r) => {
      assert.equal(err, null);
      assert.equal(r.kind, i % 2 ? 'Ok' : 'ComputeError');
      seen[i]++;
      if (++done === n) finish();
    });
  }
  const queuedMs = Number(process.hrtime.bigint() - start) / 1e6;
  // Every job is queued, taken or finished (a job may be between two
  // counters for an instant; a worker holds at most 8 jobs).
  const m = pool.getMetrics();
  assert.ok(m.queuedJobs <= n, `queuedJobs ${m.queuedJobs}`);
  const accounted = m.queuedJobs + m.activeJobs + m.completedJobs + m.failedJobs;
  assert.ok(accounted >= n - 16 * m.maxWorkers && accounted <= n, `accounted ${accounted}`);
  await all;
  assert.ok(seen.every((c) => c === 1));
  const after = pool.getMetrics();
  assert.equal(after.completedJobs, n / 2);
  assert.equal(after.failedJobs, n / 2);
  assert.equal(after.queuedJobs, 0);
  assert.equal(after.activeJobs, 0);
  t.diagnostic(`queued ${n} jobs in ${queuedMs.toFixed(1)} ms`);
});

test('bad computeHash arguments queue nothing', () => {
  const pool = new NativeHasherPool();
  const notAFunction = { code: 'InvalidArg', message: 'Create threadsafe function in ThreadsafeFunction::create failed' };
  const cases = [
    [[1, 0, 0, () => {}], { code: 'StringExpected' }],
    [['/x', '0', 0, () => {}], { code: 'NumberExpected' }],
    [['/x', 0, null, () => {}], { code: 'NumberExpected' }],
    // A callback that is not a function: the status Node-API's thread-safe
    // function creation gives for it.
    [['/x', 0, 0, 'not a function'], notAFunction],
    [['/x', 0, 0, undefined], notAFunction],
    [['/x', 0, 0, {}], notAFunction],
    [['/x', 0, 0], notAFunction],
  ];
  for (const [args, expected] of cases) {
    assert.throws(() => pool.computeHash(...args), expected, JSON.stringify(args));
  }
  const m = pool.getMetrics();
  assert.equal(m.queuedJobs, 0);
  assert.equal(m.failedJobs, 0);
});

test('pending callbacks keep the event loop alive; an idle pool does not', () => {
  const { spawnSync } = require('node:child_process');
  const pkg = path.join(__dirname, '..', '..');
  const run = (body) => spawnSync(process.execPath, ['-e', `
    const { NativeHasherPool } = require(${JSON.stringify(pkg)});
    ${body}`], { encoding: 'utf8', timeout: 30000 });
  const idle = run(`const pool = new NativeHasherPool(); globalThis.keep = pool; console.log('made');`);
  assert.equal(idle.status, 0, idle.stderr);
  assert.equal(idle.stdout, 'made\n');
  const pending = run(`
    const pool = new NativeHasherPool();
    let left = 3;
    for (let i = 0; i < 3; i++) {
      pool.computeHash('/nonexistent/' + i, 0, 0, (err, r) => {
        console.log(r.kind);
        if (--left === 0) setTimeout(() => pool.computeHash('/nonexistent/late', 0, 0, (e, r2) => console.log('late ' + r2.kind)), 20);
      });
    }`);
  assert.equal(pending.status, 0, pending.stderr);
  assert.equal(pending.stdout, 'ComputeError\nComputeError\nComputeError\nlate ComputeError\n');
});
