'use strict';
// sorvex hashing benchmarks, side by side in one run (warm page cache).
// Run through run.sh, which builds nothing and only sets the paths:
//   node bench.js [--quick]
// Environment: SORVEX_ADDON (the addon to measure), BENCH_DIR (scratch data).
const { execFileSync, spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const sorvex = require(path.join(__dirname, '..', '..', 'externals', 'sorvex'));

const quick = process.argv.includes('--quick');
const BIG_BYTES = quick ? 256 * 1024 * 1024 : 1024 * 1024 * 1024;
const SMALL_COUNT = quick ? 5000 : 20000;
const SMALL_BYTES = 64 * 1024;
const RSS_JOBS = quick ? 200000 : 1000000;
const REPEAT = 3;
const POOL_ROUNDS = quick ? 2 : 3;
const dir = process.env.BENCH_DIR || path.join(os.tmpdir(), 'sorvex-hash-bench');
const MB = 1e6;

// Every measurement is {wall, cpu} seconds: wall-clock time and the CPU
// time (user + system) of the process or of the measured child processes.
// On a quiet machine the wall rate is the figure; on a loaded one (other
// builds on the same 2 cores) the CPU rate stays comparable with
// `openssl speed`, which reports user CPU time itself.
function report(name, bytes, m, note = '') {
  const wall = bytes / MB / m.wall;
  const cpu = bytes / MB / m.cpu;
  console.log(`${name.padEnd(50)} ${wall.toFixed(0).padStart(6)} MB/s wall ${cpu.toFixed(0).padStart(6)} MB/s cpu  ${note}`);
  return { wall, cpu };
}
const now = () => Number(process.hrtime.bigint()) / 1e9;
const cpuNow = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1e6; };
// Runs fn (sync or async) in this process and measures it.
async function measure(fn) {
  const c0 = cpuNow(), t0 = now();
  await fn();
  return { wall: now() - t0, cpu: cpuNow() - c0 };
}
// Runs a command (no shell) with GNU time and measures it (children's CPU).
function measureCommand(command, args, input) {
  const run = spawnSync('/usr/bin/time', ['-f', '%e %U %S', command, ...args],
    { input, encoding: 'utf8', stdio: ['pipe', 'ignore', 'pipe'], maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`${command} failed: ${run.stderr}`);
  const [real, user, sys] = run.stderr.trim().split('\n').pop().split(' ').map(Number);
  return { wall: real, cpu: user + sys };
}
async function best(fn) {
  let bestSample = null;
  for (let i = 0; i < REPEAT; i++) {
    const sample = await fn();
    if (!bestSample || sample.wall < bestSample.wall) bestSample = sample;
  }
  return bestSample;
}

// --- data ---------------------------------------------------------------
function prepare() {
  fs.mkdirSync(path.join(dir, 'small'), { recursive: true });
  const big = path.join(dir, `big-${BIG_BYTES}`);
  if (!fs.existsSync(big) || fs.statSync(big).size !== BIG_BYTES) {
    const fd = fs.openSync(big, 'w');
    const chunk = crypto.randomBytes(8 * 1024 * 1024);
    for (let written = 0; written < BIG_BYTES; written += chunk.length) fs.writeSync(fd, chunk);
    fs.closeSync(fd);
  }
  const small = [];
  const seed = crypto.randomBytes(SMALL_BYTES + 4096);
  for (let i = 0; i < SMALL_COUNT; i++) {
    const file = path.join(dir, 'small', `f${String(i).padStart(5, '0')}`);
    if (!fs.existsSync(file)) fs.writeFileSync(file, seed.subarray(i % 4096, (i % 4096) + SMALL_BYTES));
    const st = fs.statSync(file);
    small.push({ file, size: st.size, mtimeMs: st.mtimeMs });
  }
  // Warm the page cache.
  spawnSync('cat', [big], { stdio: ['ignore', 'ignore', 'ignore'] });
  for (const f of small) fs.readFileSync(f.file);
  const st = fs.statSync(big);
  return { big: { file: big, size: st.size, mtimeMs: st.mtimeMs }, small };
}

// --- single file ----------------------------------------------------------
function opensslSpeed(label = '') {
  const out = execFileSync('openssl', ['speed', '-evp', 'md5', '-bytes', '16384', '-seconds', quick ? '1' : '3'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const line = out.trim().split('\n').pop();
  const k = parseFloat(line.trim().split(/\s+/).pop());  // thousands of bytes per second
  const rate = k * 1000 / MB;
  console.log(`${(label + 'openssl speed -evp md5, 16 KiB blocks (1 core)').padEnd(50)} ${rate.toFixed(0).padStart(6)} MB/s (user CPU time)`);
  return rate;
}

function nodeMd5Sync(file) {
  const h = crypto.createHash('md5');
  const buf = Buffer.allocUnsafe(512 * 1024);
  const fd = fs.openSync(file, 'r');
  for (;;) {
    const n = fs.readSync(fd, buf, 0, buf.length, null);
    if (n === 0) break;
    h.update(buf.subarray(0, n));
  }
  fs.closeSync(fd);
  return h.digest('hex');
}

// --- many files -------------------------------------------------------------
const { poolRun } = require('./pool_run');

const workerSource = `
  const { parentPort } = require('node:worker_threads');
  const crypto = require('node:crypto');
  const fs = require('node:fs');
  const buf = Buffer.allocUnsafe(512 * 1024);
  parentPort.on('message', (batch) => {
    const out = [];
    for (const file of batch) {
      const h = crypto.createHash('md5');
      const fd = fs.openSync(file, 'r');
      for (;;) { const n = fs.readSync(fd, buf, 0, buf.length, null); if (n === 0) break; h.update(buf.subarray(0, n)); }
      fs.closeSync(fd);
      out.push(h.digest('hex'));
    }
    parentPort.postMessage(out);
  });`;

async function workerThreadsRun(size, files) {
  const workers = Array.from({ length: size }, () => new Worker(workerSource, { eval: true }));
  const batch = 64;
  let next = 0;
  const t0 = now();
  await Promise.all(workers.map((w) => new Promise((resolve) => {
    const feed = () => {
      if (next >= files.length) return resolve();
      const slice = files.slice(next, next + batch).map((f) => f.file);
      next += slice.length;
      w.postMessage(slice);
    };
    w.on('message', feed);
    feed();
  })));
  const t = now() - t0;
  await Promise.all(workers.map((w) => w.terminate()));
  return t;
}

function rssMb() { return process.memoryUsage.rss() / 1024 / 1024; }

async function main() {
  console.log(`sorvex hashing benchmarks (${os.cpus().length} CPUs, ${os.cpus()[0].model.trim()})`);
  console.log(`data: ${dir}; ${quick ? 'QUICK run' : 'full run'}; best of ${REPEAT}; page cache warm\n`);
  const data = prepare();
  const single = opensslSpeed();

  console.log(`\n-- one file of ${BIG_BYTES / 1024 / 1024} MiB --`);
  const rMd5sum = report('md5sum', data.big.size, await best(() => measureCommand('md5sum', [data.big.file])));
  report('node crypto MD5, 512 KiB readSync', data.big.size, await best(() => measure(() => nodeMd5Sync(data.big.file))));
  let digest;
  const verifiedSample = await best(() => measure(() => {
    const r = sorvex.computeHashVerified(data.big.file, data.big.size, data.big.mtimeMs);
    if (r.kind !== 'Ok') throw new Error(r.message);
    digest = r.hash;
  }));
  const rVerified = report('sorvex computeHashVerified', data.big.size, verifiedSample);
  if (digest !== nodeMd5Sync(data.big.file)) throw new Error('digest differs from node:crypto');

  const pool = new sorvex.NativeHasherPool();
  const { maxWorkers: workers, initialWorkers } = pool.getMetrics();
  const files = data.small;
  const bytes = files.length * SMALL_BYTES;
  console.log(`\n-- ${files.length} files of 64 KiB (${(bytes / MB).toFixed(0)} MB); pool default workers ${initialWorkers}, maxWorkers ${workers} --`);
  // The pool with its default workers, in a process of its own per
  // measurement (pool_run.js): once with the widest MD5 kernel the CPU runs,
  // once with the AVX2 kernel alone. They take turns with openssl speed, and
  // each round is compared with the openssl figure of that round.
  const listFile = path.join(dir, 'small-list.json');
  fs.writeFileSync(listFile, JSON.stringify(files));
  const poolChild = (kernel) => {
    const env = { ...process.env };
    delete env.SORVEX_MD5_KERNEL;
    if (kernel) env.SORVEX_MD5_KERNEL = kernel;
    const out = JSON.parse(execFileSync(process.execPath, [path.join(__dirname, 'pool_run.js'), listFile, String(REPEAT)],
      { env, encoding: 'utf8' }));
    return out.runs.reduce((a, b) => (b.wall < a.wall ? b : a));
  };
  const poolRounds = [];
  for (let round = 0; round < POOL_ROUNDS; round++) {
    const speed = opensslSpeed(`round ${round + 1}: `);
    const widest = report('sorvex NativeHasherPool, widest kernel', bytes, poolChild(null), '(cpu: whole process)');
    const avx2 = report('sorvex NativeHasherPool, AVX2 kernel alone', bytes, poolChild('avx2x8'));
    console.log(`${''.padEnd(8)}widest / openssl ${(widest.wall / speed).toFixed(2)}x wall, AVX2 / openssl ${(avx2.wall / speed).toFixed(2)}x wall`);
    poolRounds.push({ speed, widest, avx2 });
  }
  const rWt = report(`node crypto, worker_threads pool of ${workers}`, bytes,
    await best(() => measure(() => workerThreadsRun(workers, files))));
  if (workers !== 2) {
    report('node crypto, worker_threads pool of 2', bytes, await best(() => measure(() => workerThreadsRun(2, files))));
  }
  const list = files.map((f) => f.file).join('\n');
  report('xargs -P2 -n500 md5sum', bytes, await best(() => measureCommand('xargs', ['-P2', '-n500', 'md5sum'], list)));

  console.log(`\n-- resident memory across ${RSS_JOBS} pool jobs (4 KiB files, 4096 in flight) --`);
  const tiny = [];
  for (let i = 0; i < 1000; i++) {
    const file = path.join(dir, 'small', `t${i}`);
    if (!fs.existsSync(file)) fs.writeFileSync(file, crypto.randomBytes(4096));
    const st = fs.statSync(file);
    tiny.push({ file, size: st.size, mtimeMs: st.mtimeMs });
  }
  const samples = [];
  const step = RSS_JOBS / 10;
  const t0 = now();
  for (let i = 0; i < 10; i++) {
    await poolRun(pool, tiny, step);
    if (global.gc) global.gc();
    samples.push(rssMb());
  }
  const t = now() - t0;
  const after = samples.slice(1);
  console.log(`RSS after each ${step} jobs (MiB): ${samples.map((s) => s.toFixed(0)).join(' ')}`);
  console.log(`from the 2nd sample on: min ${Math.min(...after).toFixed(0)}, max ${Math.max(...after).toFixed(0)} MiB; ` +
    `${(RSS_JOBS / t).toFixed(0)} jobs/s`);
  const fm = pool.getMetrics();
  console.log(`pool: completedJobs ${fm.completedJobs}, failedJobs ${fm.failedJobs}, workers ${fm.currentWorkers}, ` +
    `throughputMbps ${fm.throughputMbps.toFixed(0)}, processIo.readBytesTotal ${fm.processIo.readBytesTotal}`);

  console.log('\n-- targets (wall / cpu) --');
  const check = (name, value, target, unit) => {
    const fmt = (v) => (unit === 'x' ? v.toFixed(2) + 'x' : v.toFixed(0) + ' MB/s');
    const verdict = (v) => (v >= target ? 'PASS' : 'MISS');
    console.log(`${verdict(value.wall)}/${verdict(value.cpu)}  ${name}: ${fmt(value.wall)} wall, ${fmt(value.cpu)} cpu ` +
      `(target ${fmt(target)})`);
  };
  check('computeHashVerified vs openssl speed', rVerified, single, 'MB/s');
  check('computeHashVerified / md5sum', { wall: rVerified.wall / rMd5sum.wall, cpu: rVerified.cpu / rMd5sum.cpu }, 1, 'x');
  poolRounds.forEach((r, i) => {
    check(`round ${i + 1}: pool (default workers) / openssl speed of the round`,
      { wall: r.widest.wall / r.speed, cpu: r.widest.cpu / r.speed }, 3, 'x');
  });
  const fastest = poolRounds.reduce((a, b) => (b.widest.wall > a.widest.wall ? b : a)).widest;
  check(`pool / worker_threads pool of ${workers}`, { wall: fastest.wall / rWt.wall, cpu: fastest.cpu / rWt.cpu }, 1, 'x');
  console.log(`${Math.max(...after) - Math.min(...after) < 64 ? 'PASS' : 'MISS'}       resident memory flat across ${RSS_JOBS} jobs (spread under 64 MiB)`);
}

main().catch((e) => { console.error(e); process.exit(1); });
