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
// Runs a shell command line and measures it with bash's `time` (children's CPU).
function measureCommand(commandLine, input) {
  const out = execFileSync('bash', ['-c', `TIMEFORMAT='%R %U %S'; { time ${commandLine} >/dev/null; } 2>&1`],
    { input, encoding: 'utf8', maxBuffer: 1 << 30 });
  const [real, user, sys] = out.trim().split('\n').pop().split(' ').map(Number);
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
const q = (s) => `'${s.replace(/'/g, "'\\''")}'`;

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
function opensslSpeed() {
  const out = execFileSync('openssl', ['speed', '-evp', 'md5', '-bytes', '16384', '-seconds', quick ? '1' : '3'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const line = out.trim().split('\n').pop();
  const k = parseFloat(line.trim().split(/\s+/).pop());  // thousands of bytes per second
  const rate = k * 1000 / MB;
  console.log(`${'openssl speed -evp md5, 16 KiB blocks (1 core)'.padEnd(50)} ${rate.toFixed(0).padStart(6)} MB/s (user CPU time)`);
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
function poolRun(pool, files, count) {
  return new Promise((resolve, reject) => {
    let next = 0, done = 0;
    const window = 4096;  // jobs in flight
    const submit = () => {
      while (next < count && next - done < window) {
        const f = files[next % files.length];
        next++;
        pool.computeHash(f.file, f.size, f.mtimeMs, (err, r) => {
          if (r.kind !== 'Ok') return reject(new Error(r.kind + ' ' + r.message));
          if (++done === count) resolve(); else if (next - done < window / 2) submit();
        });
      }
    };
    submit();
  });
}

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
  const rMd5sum = report('md5sum', data.big.size, await best(() => measureCommand(`md5sum ${q(data.big.file)}`)));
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
  const workers = pool.getMetrics().maxWorkers;
  const files = data.small;
  const bytes = files.length * SMALL_BYTES;
  console.log(`\n-- ${files.length} files of 64 KiB (${(bytes / MB).toFixed(0)} MB); pool maxWorkers ${workers} --`);
  // Let the pool reach its maximum first (it grows one worker per 750 ms window).
  pool.setResourceMaxWorkers(workers);
  await poolRun(pool, files, Math.min(files.length, 2000));
  const poolSample = await best(() => measure(() => poolRun(pool, files, files.length)));
  const m = pool.getMetrics();
  const rPool = report(`sorvex NativeHasherPool (${m.currentWorkers} worker${m.currentWorkers > 1 ? 's' : ''})`, bytes, poolSample,
    '(cpu: whole process, JS thread included)');
  const rWt = report(`node crypto, worker_threads pool of ${workers}`, bytes,
    await best(() => measure(() => workerThreadsRun(workers, files))));
  if (workers !== 2) {
    report('node crypto, worker_threads pool of 2', bytes, await best(() => measure(() => workerThreadsRun(2, files))));
  }
  const list = files.map((f) => f.file).join('\n');
  report('xargs -P2 -n500 md5sum', bytes, await best(() => measureCommand('xargs -P2 -n500 md5sum', list)));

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

  console.log('\n-- targets of issue 3 (wall / cpu) --');
  const check = (name, value, target, unit) => {
    const fmt = (v) => (unit === 'x' ? v.toFixed(2) + 'x' : v.toFixed(0) + ' MB/s');
    const verdict = (v) => (v >= target ? 'PASS' : 'MISS');
    console.log(`${verdict(value.wall)}/${verdict(value.cpu)}  ${name}: ${fmt(value.wall)} wall, ${fmt(value.cpu)} cpu ` +
      `(target ${fmt(target)})`);
  };
  check('computeHashVerified vs 0.95 x openssl speed', rVerified, 0.95 * single, 'MB/s');
  check('computeHashVerified / md5sum', { wall: rVerified.wall / rMd5sum.wall, cpu: rVerified.cpu / rMd5sum.cpu }, 1, 'x');
  const perWorker = { wall: rPool.wall / m.currentWorkers, cpu: rPool.cpu };
  check('pool per worker vs 0.9 x openssl speed', perWorker, 0.9 * single, 'MB/s');
  check(`pool / worker_threads pool of ${workers}`, { wall: rPool.wall / rWt.wall, cpu: rPool.cpu / rWt.cpu }, 1, 'x');
  console.log(`${Math.max(...after) - Math.min(...after) < 64 ? 'PASS' : 'MISS'}       resident memory flat across ${RSS_JOBS} jobs (spread under 64 MiB)`);
}

main().catch((e) => { console.error(e); process.exit(1); });
