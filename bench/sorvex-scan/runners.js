'use strict';
// One scanner per child process, so that each peak resident size is its
// own. Usage: node runners.js NAME ROOT VARIANT RUNS
// Prints JSON {name, files, medianMs, medianCpuMs, maxRssMb}: wall time and
// CPU time (user + system) of the scan, medians of RUNS runs after one
// warm-up run. VARIANT "all" keeps every
// file outside node_modules and .git; "ext" keeps only pdf/md/txt/docx.
const fs = require('node:fs');
const path = require('node:path');

const [name, root, variant, runsText] = process.argv.slice(2);
const runs = Number(runsText || 3);
const EXT = ['pdf', 'md', 'txt', 'docx'];
const EXCLUDED = new Set(['node_modules', '.git']);
const keepExt = (file) => variant !== 'ext' || EXT.includes(path.extname(file).slice(1).toLowerCase());

function statAll(relativePaths) {
  return relativePaths.map((p) => {
    const st = fs.lstatSync(path.join(root, p));
    return { path: p, size: st.size, mtimeMs: st.mtimeMs };
  });
}

const sorvexArgs = () => [root, ['**/*'], ['**/node_modules/**', '**/.git/**'], variant === 'ext' ? EXT : []];
const scanners = {
  sorvex() {
    return require('../../externals/sorvex').scanDirectory(...sorvexArgs()).entries;
  },
  async 'sorvex-async'() {
    return (await require('../../externals/sorvex').scanDirectoryAsync(...sorvexArgs())).entries;
  },
  fdir() {
    const { fdir } = require('fdir');
    const files = new fdir()
      .withRelativePaths()
      .exclude((dirName) => EXCLUDED.has(dirName))
      .filter((file) => keepExt(file))
      .crawl(root)
      .sync();
    return statAll(files);
  },
  readdir() {
    const out = [];
    const walk = (dir, prefix) => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        if (entry.isDirectory()) {
          if (!EXCLUDED.has(entry.name)) walk(path.join(dir, entry.name), prefix + entry.name + '/');
        } else if (!entry.isSymbolicLink() && keepExt(entry.name)) {
          const st = fs.lstatSync(path.join(dir, entry.name));
          out.push({ path: prefix + entry.name, size: st.size, mtimeMs: st.mtimeMs });
        }
      }
    };
    walk(root, '');
    return out;
  },
  'fast-glob'() {
    const fg = require('fast-glob');
    const pattern = variant === 'ext' ? '**/*.{pdf,md,txt,docx}' : '**/*';
    return fg.sync(pattern, {
      cwd: root, ignore: ['**/node_modules/**', '**/.git/**'], dot: true, stats: true,
      onlyFiles: true, followSymbolicLinks: false, caseSensitiveMatch: false,
    });
  },
};

async function main() {
  const scan = scanners[name];
  if (!scan) throw new Error(`unknown scanner ${name}`);
  let files = await scan();  // warm-up (and the page cache)
  const times = [];
  const cpuTimes = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    const cpu0 = process.cpuUsage();
    files = await scan();
    const cpu = process.cpuUsage(cpu0);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    cpuTimes.push((cpu.user + cpu.system) / 1e3);
  }
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  console.log(JSON.stringify({
    name, files: files.length, medianMs: median(times), medianCpuMs: median(cpuTimes),
    maxRssMb: process.resourceUsage().maxRSS / 1024,
  }));
}

main().catch((e) => { console.error(e); process.exit(1); });
