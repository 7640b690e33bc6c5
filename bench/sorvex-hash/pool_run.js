'use strict';
// One pool measurement in a process of its own (the MD5 kernel is chosen
// once per process, so SORVEX_MD5_KERNEL set by the caller picks it):
//   node pool_run.js LIST.json ROUNDS
// LIST.json holds [{file, size, mtimeMs}, ...]. A NativeHasherPool with its
// default workers hashes the list once to warm up, then ROUNDS times;
// prints JSON {workers, runs: [{wall, cpu}, ...]} (seconds; cpu = user +
// system time of the whole process, JS thread included). bench.js uses its
// poolRun too.
const fs = require('node:fs');
const path = require('node:path');

const sorvex = require(path.join(__dirname, '..', '..', 'externals', 'sorvex'));

// `count` jobs over `files` (in turn, from the first), at most 4,096 in
// flight, as a caller with a long list would submit them; resolves when
// every callback has come, rejects on the first result that is not "Ok".
function poolRun(pool, files, count = files.length) {
  return new Promise((resolve, reject) => {
    let next = 0, done = 0;
    const window = 4096;
    const submit = () => {
      while (next < count && next - done < window) {
        const f = files[next++ % files.length];
        pool.computeHash(f.file, f.size, f.mtimeMs, (err, r) => {
          if (err || r.kind !== 'Ok') return reject(err || new Error(`${r.kind} ${r.message}`));
          if (++done === count) resolve(); else if (next - done < window / 2) submit();
        });
      }
    };
    submit();
  });
}

async function main() {
  const [listFile, roundsText] = process.argv.slice(2);
  const files = JSON.parse(fs.readFileSync(listFile, 'utf8'));
  const rounds = Number(roundsText || 3);
  const pool = new sorvex.NativeHasherPool();
  await poolRun(pool, files.slice(0, 2000));
  const runs = [];
  for (let i = 0; i < rounds; i++) {
    const c0 = process.cpuUsage();
    const t0 = process.hrtime.bigint();
    await poolRun(pool, files);
    const wall = Number(process.hrtime.bigint() - t0) / 1e9;
    const c = process.cpuUsage(c0);
    runs.push({ wall, cpu: (c.user + c.system) / 1e6 });
  }
  console.log(JSON.stringify({ workers: pool.getMetrics().currentWorkers, runs }));
}

if (require.main === module) main().catch((e) => { console.error(e); process.exit(1); });

module.exports = { poolRun };
