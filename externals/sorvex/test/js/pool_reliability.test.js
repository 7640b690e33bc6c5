'use strict';
// Reliability of NativeHasherPool: each case runs in its own
// node process (--expose-gc) so that thread and descriptor counts and
// garbage collection are under the test's control.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const PACKAGE = path.join(__dirname, '..', '..');
const linux = fs.existsSync('/proc/self/task');

function runChild(source, timeout) {
  const child = spawnSync(process.execPath, ['--expose-gc', '-e', source], {
    encoding: 'utf8', timeout, env: { ...process.env, SORVEX_DEBUG: undefined },
  });
  if (child.error) throw child.error;
  assert.equal(child.status, 0, `child failed:\n${child.stdout}\n${child.stderr}`);
  return JSON.parse(child.stdout.trim().split('\n').pop());
}

const prelude = `
  const fs = require('fs'), os = require('os'), path = require('path');
  const { NativeHasherPool } = require(${JSON.stringify(PACKAGE)});
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvex-rel-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  function write(name, bytes) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, Buffer.alloc(bytes, 7));
    const st = fs.statSync(file);
    return { file, size: st.size, mtimeMs: st.mtimeMs };
  }
  const tick = () => new Promise((resolve) => setImmediate(resolve));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const count = (d) => fs.readdirSync(d).length;
  const threadNames = () => fs.readdirSync('/proc/self/task').map((t) => {
    try { return fs.readFileSync('/proc/self/task/' + t + '/comm', 'utf8').trim(); } catch { return ''; }
  });
`;

test('1,000,000 computeHash calls in one tick are each answered exactly once', () => {
  const out = runChild(`${prelude}
    const N = 1000000;
    const real = write('real', 256);
    const missing = path.join(dir, 'missing');
    const calls = new Uint8Array(N);
    let done = 0, ok = 0, failed = 0, bad = 0;
    const pool = new NativeHasherPool();
    const t0 = Date.now();
    for (let i = 0; i < N; i++) {
      const isReal = i % 1000 === 0;
      pool.computeHash(isReal ? real.file : missing, real.size, real.mtimeMs, (err, r) => {
        calls[i]++;
        if (err !== null) bad++;
        if (r.kind === 'Ok') ok++; else failed++;
        if (isReal !== (r.kind === 'Ok')) bad++;
        done++;
      });
    }
    const queuedMs = Date.now() - t0;
    process.on('exit', () => {
      let once = 0;
      for (let i = 0; i < N; i++) if (calls[i] === 1) once++;
      const m = pool.getMetrics();
      console.log(JSON.stringify({ done, once, ok, failed, bad, queuedMs, totalMs: Date.now() - t0,
        completed: m.completedJobs, failedJobs: m.failedJobs, queued: m.queuedJobs }));
    });
  `, 280000);
  assert.equal(out.done, 1000000);
  assert.equal(out.once, 1000000);
  assert.equal(out.bad, 0);
  assert.equal(out.ok, 1000);
  assert.equal(out.completed, 1000);
  assert.equal(out.failedJobs, 999000);
  assert.equal(out.queued, 0);
  test.diagnostic?.(`queued in ${out.queuedMs} ms, all answered after ${out.totalMs} ms`);
});

test('a pool collected with 10,000 jobs still queued answers each of them once', { skip: !linux }, () => {
  const out = runChild(`${prelude}
    const N = 10000;
    const f = write('f', 64 * 1024);
    const calls = new Uint8Array(N);
    const kinds = {};
    let done = 0;
    let finalized = false;
    const registry = new FinalizationRegistry(() => { finalized = true; });
    (function queueAndForget() {
      const pool = new NativeHasherPool();
      registry.register(pool, 'pool');
      for (let i = 0; i < N; i++) {
        pool.computeHash(i % 3 ? f.file : path.join(dir, 'missing'), f.size, f.mtimeMs, (err, r) => {
          calls[i]++;
          const key = r.message === 'pool shutting down' ? 'shutdown' : r.kind;
          kinds[key] = (kinds[key] || 0) + 1;
          done++;
        });
      }
    })();
    (async () => {
      for (let i = 0; i < 200 && threadNames().includes('hash-controller'); i++) { global.gc(); await tick(); await sleep(5); }
      const controllerGone = !threadNames().includes('hash-controller');
      const workersGone = !threadNames().some((n) => n.startsWith('hash-worker-'));
      process.on('exit', () => {
        let once = 0;
        for (let i = 0; i < N; i++) if (calls[i] === 1) once++;
        console.log(JSON.stringify({ done, once, kinds, controllerGone, workersGone, finalized }));
      });
    })();
  `, 120000);
  assert.equal(out.controllerGone, true, 'the pool was collected and shut down');
  assert.equal(out.workersGone, true);
  assert.equal(out.done, 10000);
  assert.equal(out.once, 10000);
  const ok = out.kinds.Ok || 0;
  const shutdown = out.kinds.shutdown || 0;
  const missing = out.kinds.ComputeError || 0;
  assert.equal(ok + shutdown + missing, 10000, JSON.stringify(out.kinds));
  assert.ok(missing <= 3334, JSON.stringify(out.kinds));
});

test('100 pools created and collected leave no thread and no descriptor behind', { skip: !linux }, () => {
  const out = runChild(`${prelude}
    const f = write('f', 1000);
    const once = (pool) => new Promise((resolve) => pool.computeHash(f.file, f.size, f.mtimeMs, (e, r) => resolve(r)));
    const settle = async () => { for (let i = 0; i < 5; i++) { global.gc(); await tick(); await sleep(10); } };
    (async () => {
      // Warm up whatever node starts lazily, then take the baseline.
      await once(new NativeHasherPool());
      await settle();
      const threads0 = count('/proc/self/task'), fds0 = count('/proc/self/fd');
      let peakThreads = 0, okResults = 0;
      // The pool lives only inside round(), so that no frame of this async
      // function keeps the last one reachable.
      const round = async (i) => {
        const pool = new NativeHasherPool({ hashMode: i % 2 ? 'content-only' : 'filename-and-content' });
        const result = await once(pool);
        pool.setResourceMaxWorkers(1);
        peakThreads = Math.max(peakThreads, count('/proc/self/task'));
        return result.kind;
      };
      for (let i = 0; i < 100; i++) {
        if ((await round(i)) === 'Ok') okResults++;
        if (i % 10 === 9) global.gc();
      }
      let threads = -1, fds = -1;
      for (let i = 0; i < 300; i++) {
        await settle();
        threads = count('/proc/self/task');
        fds = count('/proc/self/fd');
        if (threads === threads0 && fds === fds0) break;
      }
      const leftovers = threadNames().filter((n) => n.startsWith('hash-'));
      console.log(JSON.stringify({ threads0, fds0, threads, fds, peakThreads, okResults, leftovers }));
    })();
  `, 120000);
  assert.equal(out.okResults, 100);
  assert.ok(out.peakThreads > out.threads0, 'pools did run threads');
  assert.deepEqual(out.leftovers, []);
  assert.equal(out.threads, out.threads0);
  assert.equal(out.fds, out.fds0);
});
