'use strict';
// Module frame: registration, HashErrorKind, conversions that
// never coerce, errors with status-name codes, result objects, debug lines,
// exceptions thrown by pool callbacks.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const sorvex = require('../..');
const PACKAGE = path.join(__dirname, '..', '..');

function runChild(source, env = {}) {
  const childEnv = { ...process.env, ...env };
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete childEnv[key];
  return spawnSync(process.execPath, ['-e', source], { env: childEnv, encoding: 'utf8', timeout: 60000 });
}

test('exports are registered in their fixed order', () => {
  const order = ['validateGlobPattern', 'getMachineId', 'scanDirectory', 'scanDirectoryScoped',
    'scanDirectoryAsync', 'scanDirectoryScopedAsync', 'HashErrorKind', 'computeHashVerified',
    'NativeHasherPool'];
  const keys = Object.keys(sorvex);
  const present = order.filter((name) => keys.includes(name));
  assert.deepEqual(keys.filter((k) => order.includes(k)), present);
  for (const name of ['HashErrorKind', 'computeHashVerified', 'NativeHasherPool']) assert.ok(keys.includes(name), name);
  assert.equal(typeof sorvex.computeHashVerified, 'function');
  assert.equal(typeof sorvex.NativeHasherPool, 'function');
  assert.equal(typeof sorvex.HashErrorKind, 'object');
});

test('HashErrorKind: five non-enumerable, read-only strings equal to their names', () => {
  const kinds = sorvex.HashErrorKind;
  assert.deepEqual(Object.keys(kinds), []);
  assert.equal(kinds.ComputeError, 'ComputeError');
  for (const name of ['Ok', 'StatSizeMismatch', 'StatMtimeMismatch', 'BytesReadMismatch', 'ComputeError']) {
    assert.equal(kinds[name], name);
    const d = Object.getOwnPropertyDescriptor(kinds, name);
    assert.equal(d.writable, false);
    assert.equal(d.enumerable, false);
    assert.equal(d.configurable, false);
  }
  assert.deepEqual(Object.getOwnPropertyNames(kinds).sort(),
    ['BytesReadMismatch', 'ComputeError', 'Ok', 'StatMtimeMismatch', 'StatSizeMismatch']);
  assert.equal(Reflect.set(kinds, 'Ok', 'changed'), false);
  assert.throws(() => { 'use strict'; kinds.Ok = 'changed'; }, TypeError);
  assert.equal(kinds.Ok, 'Ok');
});

test('conversions never coerce and errors carry the status name as code', () => {
  const { computeHashVerified } = sorvex;
  const expectCode = (fn, code, pattern) => assert.throws(fn, (e) => {
    assert.ok(e instanceof Error);
    assert.equal(e.code, code);
    if (pattern) assert.match(e.message, pattern);
    return true;
  });
  expectCode(() => computeHashVerified(42, 1, 1), 'StringExpected', /Number/);
  expectCode(() => computeHashVerified(undefined, 1, 1), 'StringExpected', /Undefined/);
  expectCode(() => computeHashVerified(new String('x'), 1, 1), 'StringExpected', /Object/);
  expectCode(() => computeHashVerified('/tmp', '5', 1), 'NumberExpected', /String/);
  expectCode(() => computeHashVerified('/tmp', 5, '1'), 'NumberExpected', /String/);
  expectCode(() => computeHashVerified('/tmp', 5), 'NumberExpected', /Undefined/);
  expectCode(() => computeHashVerified('/tmp', 5n, 1), 'NumberExpected', /Unknown/);
  expectCode(() => computeHashVerified('/tmp', null, 1), 'NumberExpected', /Null/);
  expectCode(() => computeHashVerified(Symbol('s'), 1, 1), 'StringExpected', /Symbol/);
});

test('methods with a foreign this fail with the unwrap message', () => {
  const pool = new sorvex.NativeHasherPool();
  for (const method of ['getMetrics', 'setResourceMaxWorkers', 'computeHash']) {
    assert.throws(() => pool[method].call({}, 1), (e) => {
      assert.equal(e.message, 'Failed to unwrap exclusive reference of `NativeHasherPool` type from napi value');
      assert.equal(e.code, 'InvalidArg');
      return true;
    });
  }
  assert.throws(() => sorvex.NativeHasherPool.prototype.getMetrics(), /Failed to unwrap exclusive reference/);
  assert.throws(() => pool.getMetrics.call(undefined), /Failed to unwrap exclusive reference/);
});

test('result objects have writable, enumerable, configurable properties in order', () => {
  const result = sorvex.computeHashVerified('/nonexistent/sorvex', 0, 0);
  assert.deepEqual(Object.keys(result),
    ['hash', 'kind', 'message', 'queueWaitMs', 'computeDurationMs', 'totalDurationMs']);
  for (const key of Object.keys(result)) {
    const d = Object.getOwnPropertyDescriptor(result, key);
    assert.ok(d.writable && d.enumerable && d.configurable, key);
  }
  const metrics = new sorvex.NativeHasherPool().getMetrics();
  for (const object of [metrics, metrics.processIo]) {
    for (const key of Object.keys(object)) {
      const d = Object.getOwnPropertyDescriptor(object, key);
      assert.ok(d.writable && d.enumerable && d.configurable, key);
    }
  }
});

test('SORVEX_DEBUG: set (even empty) writes lines, removed at run time writes none', () => {
  const source = `
    const s = require(${JSON.stringify(PACKAGE)});
    s.computeHashVerified('/nonexistent-first', 0, 0);
    s.computeHashVerified(${JSON.stringify(__filename)}, 0, 0);
    process.stderr.write('--- cut ---\\n');
    delete process.env.SORVEX_DEBUG;
    s.computeHashVerified(${JSON.stringify(__filename)}, 0, 0);
    const pool = new s.NativeHasherPool();
  `;
  const child = runChild(source, { SORVEX_DEBUG: '' });
  assert.equal(child.status, 0, child.stderr);
  const [before, after] = child.stderr.split('--- cut ---\n');
  assert.ok(before.split('\n').some((line) =>
    /^\[stat::verify_stat\] path=.* actual_size=\d+ expected=0$/.test(line) && line.includes(__filename)), before);
  assert.doesNotMatch(before, /nonexistent-first/, 'a failing stat writes no line');
  assert.equal(after, '');
  const unset = runChild(source, { SORVEX_DEBUG: undefined });
  assert.equal(unset.stderr, '--- cut ---\n');
});

test('pool debug lines', () => {
  const source = `
    const s = require(${JSON.stringify(PACKAGE)});
    const pool = new s.NativeHasherPool();
    pool.computeHash('/nonexistent/x', 1.5, 2.25, () => {});
  `;
  const child = runChild(source, { SORVEX_DEBUG: '1' });
  assert.equal(child.status, 0, child.stderr);
  const lines = child.stderr.split('\n');
  assert.match(lines[0], /^\[AdaptiveHasher::new\] min=1 max=\d+ initial=\d+$/);
  assert.ok(lines.includes('[AdaptiveHasher::new] controller started'));
  assert.ok(lines.includes('[NativeHasherPool::compute_hash] path=/nonexistent/x size=1.5 mtime=2.25'));
  assert.ok(lines.some((l) => /^\[controller\] start mode=resource_target workers=\d+$/.test(l)));
  assert.ok(lines.some((l) => /^\[PoolInner::set_worker_count\] current=0 target=\d+$/.test(l)));
  assert.ok(lines.includes('[PoolInner::spawn_worker] id=0'));
  // With several initial workers (a machine with many cores) any of them may take the job.
  const start = lines.map((l) => /^\[hash-worker-(\d+)\] job start path=\/nonexistent\/x size=1$/.exec(l)).find(Boolean);
  assert.ok(start, child.stderr);
  assert.ok(lines.includes(`[hash-worker-${start[1]}] err key=ComputeError msg=stat failed: No such file or directory (os error 2)`));
});

test('an exception thrown by a computeHash callback is the host uncaught exception', () => {
  const source = `
    const s = require(${JSON.stringify(PACKAGE)});
    let calls = 0;
    process.on('uncaughtException', (e) => { console.log('uncaught:' + e.message); });
    process.on('exit', () => console.log('calls:' + calls));
    const pool = new s.NativeHasherPool();
    pool.computeHash('/nonexistent', 0, 0, (err, result) => {
      calls++;
      console.log('err:' + err + ' kind:' + result.kind);
      throw new Error('boom from callback');
    });
  `;
  const child = runChild(source);
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(child.stdout.trim().split('\n'),
    ['err:null kind:ComputeError', 'uncaught:boom from callback', 'calls:1']);
  const crash = runChild(source.replace("process.on('uncaughtException'", "void ('uncaughtException'"));
  assert.notEqual(crash.status, 0);
  assert.match(crash.stderr, /boom from callback/);
});

test('wrong argument types never crash the process', () => {
  const values = [undefined, null, true, 0, -1, NaN, 1e300, '', 'x', Symbol('y'), 10n, {}, [], () => {}];
  const pool = new sorvex.NativeHasherPool();
  const queuedBefore = pool.getMetrics().queuedJobs;
  for (const a of values) {
    for (const b of values) {
      try { sorvex.computeHashVerified(a, b, b); } catch (e) { assert.ok(typeof e.code === 'string'); }
      try { pool.computeHash(a, b, b, b); } catch (e) { assert.ok(typeof e.code === 'string'); }
      try { pool.setResourceMaxWorkers(a); } catch (e) { assert.equal(e.code, 'NumberExpected'); }
      try { new sorvex.NativeHasherPool(a); } catch (e) { assert.ok(typeof e.code === 'string'); }
    }
  }
  assert.equal(pool.getMetrics().queuedJobs, queuedBefore);
});
