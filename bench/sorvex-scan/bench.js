'use strict';
// Runs every comparison of the scan benchmark in one go and prints a table.
//   node bench.js            (tree in $BENCH_TREE or /tmp/sorvex-scan-bench-tree)
// Needs: a built addon (build/lib/sorvex.node, or $SORVEX_ADDON), this
// folder's npm packages (npm ci), GNU find, fdfind (Debian fd-find), c++.
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { makeTree } = require('./make_tree');

const repo = path.resolve(__dirname, '..', '..');
const addon = process.env.SORVEX_ADDON || path.join(repo, 'build', 'lib', 'sorvex.node');
if (!fs.existsSync(addon)) throw new Error(`no addon at ${addon}; build first or set SORVEX_ADDON`);
process.env.SORVEX_ADDON = addon;
delete process.env.SORVEX_DEBUG;
const buildDir = path.dirname(path.dirname(addon));
const root = process.env.BENCH_TREE || '/tmp/sorvex-scan-bench-tree';
const RUNS = 3;    // timed runs per process, after a warm-up run
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);  // the scanners take turns this many times; medians over rounds
const JS_PEERS = ['fdir', 'readdir', 'fast-glob'];

console.log(`load average before the run: ${require('node:os').loadavg().map((l) => l.toFixed(1)).join(' ')}`);
const t0 = Date.now();
if (makeTree(root)) console.log(`tree generated in ${((Date.now() - t0) / 1000).toFixed(1)} s`);

function runJs(name, variant) {
  const out = execFileSync(process.execPath, [path.join(__dirname, 'runners.js'), name, root, variant, String(RUNS)],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  return JSON.parse(out);
}

// The system calls alone (syscall_floor.cpp): no scanner can go below it.
const floorBinary = path.join(buildDir, 'syscall_floor');
execFileSync('c++', ['-O2', '-std=c++20', '-pthread', path.join(__dirname, 'syscall_floor.cpp'), '-o', floorBinary],
  { stdio: 'inherit' });
function runFloor(variant) {
  return { ...JSON.parse(execFileSync(floorBinary, [root, variant, String(RUNS)], { encoding: 'utf8' })), maxRssMb: 0 };
}

// A command-line peer, output to /dev/null; CPU time and peak RSS come from
// GNU time.
function runCli(name, command, args) {
  const counted = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
  if (counted.error || counted.status !== 0) throw new Error(`${command} failed: ${counted.error || counted.stderr}`);
  const files = counted.stdout.split('\n').filter(Boolean).length;
  const times = [];
  const cpuTimes = [];
  let maxRssMb = 0;
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    const run = spawnSync('/usr/bin/time', ['-f', '%U %S %M', command, ...args],
      { encoding: 'utf8', stdio: ['ignore', 'ignore', 'pipe'] });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    const [user, system, rssKb] = run.stderr.trim().split('\n').pop().split(' ').map(Number);
    cpuTimes.push((user + system) * 1000);
    maxRssMb = Math.max(maxRssMb, rssKb / 1024);
  }
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(RUNS / 2)];
  return { name, files, medianMs: median(times), medianCpuMs: median(cpuTimes), maxRssMb };
}

const EXT = ['pdf', 'md', 'txt', 'docx'];
function findArgs(variant) {
  const args = [root, '(', '-name', 'node_modules', '-o', '-name', '.git', ')', '-prune', '-o', '-type', 'f'];
  if (variant === 'ext') {
    args.push('(');
    EXT.forEach((e, i) => args.push(...(i ? ['-o'] : []), '-iname', `*.${e}`));
    args.push(')');
  }
  return [...args, '-printf', '%P %s %T@\n'];
}
function fdArgs(variant) {
  const args = ['-j1', '--no-ignore', '--hidden', '--type', 'f', '--exclude', 'node_modules', '--exclude', '.git'];
  if (variant === 'ext') EXT.forEach((e) => args.push('-e', e));
  return [...args, '.', root];
}

function printTable(title, rows) {
  console.log(`\n${title}`);
  const js = rows.filter((r) => JS_PEERS.includes(r.name));
  const sorvex = rows.find((r) => r.name === 'sorvex');
  console.log('scanner                       files   wall ms   cpu ms  peak RSS MB  wall/sorvex  cpu/sorvex');
  for (const r of rows) {
    console.log(`${r.name.padEnd(28)}${String(r.files).padStart(7)}${r.medianMs.toFixed(0).padStart(10)}` +
      `${r.medianCpuMs.toFixed(0).padStart(9)}${r.maxRssMb.toFixed(0).padStart(13)}` +
      `${(r.medianMs / sorvex.medianMs).toFixed(2).padStart(13)}${(r.medianCpuMs / sorvex.medianCpuMs).toFixed(2).padStart(12)}`);
  }
  const fastest = (key) => Math.min(...js.map((r) => r[key]));
  console.log(`fastest JavaScript alternative / sorvex: wall ${(fastest('medianMs') / sorvex.medianMs).toFixed(2)}x, ` +
    `cpu ${(fastest('medianCpuMs') / sorvex.medianCpuMs).toFixed(2)}x`);
}

// The machine is shared and its speed drifts over seconds, so the
// scanners take turns, and each figure is the median of its rounds.
const haveFd = spawnSync('fdfind', ['--version']).status === 0;
if (!haveFd) console.log('fdfind not installed (Debian fd-find): its line is left out');
function onePass(variant) {
  const rows = ['sorvex', 'sorvex-async', ...JS_PEERS].map((name) => runJs(name, variant));
  rows.push(runCli('find -printf %P %s %T@', 'find', findArgs(variant)));
  if (haveFd) rows.push(runCli('fdfind -j1 (paths only)', 'fdfind', fdArgs(variant)));
  rows.push(runFloor(variant));
  return rows;
}

// Load on this shared machine comes in bursts of a second or so, long
// enough to slow every run of one process. So a round makes two passes
// over the scanners, and each scanner counts with the faster of its two
// processes (its CPU time with it); peak resident sizes are the larger of
// the two.
function oneRound(variant) {
  const passes = [onePass(variant), onePass(variant)];
  return passes[0].map((first, i) => {
    const second = passes[1][i];
    const faster = second.medianMs < first.medianMs ? second : first;
    return { ...faster, passMs: [first.medianMs, second.medianMs], maxRssMb: Math.max(first.maxRssMb, second.maxRssMb) };
  });
}

// Each round on its own: sorvex against the fastest JavaScript peer of that
// round (wall time, and the target of 3x), and the peak resident sizes of
// both sorvex scans against fdir's.
function printRound(index, rows) {
  const byName = Object.fromEntries(rows.map((r) => [r.name, r]));
  const fastest = rows.filter((r) => JS_PEERS.includes(r.name)).sort((a, b) => a.medianMs - b.medianMs)[0];
  const factor = fastest.medianMs / byName.sorvex.medianMs;
  const shownFactor = (Math.floor(factor * 100) / 100).toFixed(2);  // cut, not rounded: a miss never reads 3.00x
  const rss = (r) => r.maxRssMb.toFixed(0);
  const passes = (r) => `(${r.passMs.map((ms) => ms.toFixed(0)).join('/')})`;
  console.log(`round ${index + 1}: sorvex ${byName.sorvex.medianMs.toFixed(0)} ms ${passes(byName.sorvex)}, ` +
    `async ${byName['sorvex-async'].medianMs.toFixed(0)} ms; ` +
    `fastest JS ${fastest.name} ${fastest.medianMs.toFixed(0)} ms ${passes(fastest)} = ${shownFactor}x ${factor >= 3 ? 'PASS' : 'MISS'} ` +
    `(system calls alone ${byName['syscall floor'].medianMs.toFixed(0)} ms: at most ` +
    `${(fastest.medianMs / byName['syscall floor'].medianMs).toFixed(2)}x); ` +
    `peak RSS sorvex ${rss(byName.sorvex)} / async ${rss(byName['sorvex-async'])} / fdir ${rss(byName.fdir)} MB ` +
    `${Math.max(byName.sorvex.maxRssMb, byName['sorvex-async'].maxRssMb) <= byName.fdir.maxRssMb ? 'PASS' : 'MISS'}`);
}
function medianOfRounds(rounds) {
  const middle = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  return rounds[0].map((row, i) => ({
    ...row,
    medianMs: middle(rounds.map((r) => r[i].medianMs)),
    medianCpuMs: middle(rounds.map((r) => r[i].medianCpuMs)),
    maxRssMb: middle(rounds.map((r) => r[i].maxRssMb)),
  }));
}

for (const variant of ['all', 'ext']) {
  console.log(`\n${variant === 'all' ? 'all files' : 'extension set'}, ${ROUNDS} rounds:`);
  const rounds = Array.from({ length: ROUNDS }, (_, i) => {
    const rows = oneRound(variant);
    printRound(i, rows);
    return rows;
  });
  const rows = medianOfRounds(rounds);
  printTable(variant === 'all' ? "include ['**/*'], excluding node_modules and .git"
    : "extensions ['pdf', 'md', 'txt', 'docx'], excluding node_modules and .git", rows);
}

// Glob set: 50 patterns against 1,000,000 paths.
const benchBinary = path.join(buildDir, 'glob_set_bench');
const libs = ['sorvex_scanner', 'sorvex_common']
  .map((l) => path.join(buildDir, 'lib', `lib${l}.a`));
execFileSync('c++', ['-O2', '-std=c++20', `-I${path.join(repo, 'externals', 'sorvex', 'src')}`,
  path.join(__dirname, 'glob_set_bench.cpp'), ...libs, '-lutf8proc', '-o', benchBinary], { stdio: 'inherit' });
const glob = JSON.parse(execFileSync(benchBinary, { encoding: 'utf8' }));
console.log(`\nglob set: ${glob.patterns} patterns x ${glob.paths} paths (mean ${glob.meanPathBytes} bytes): ` +
  `${glob.nsPerPath} ns per path (${glob.matched} matched)`);
