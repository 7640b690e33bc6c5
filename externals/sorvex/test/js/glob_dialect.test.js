'use strict';
// The glob dialect inside alternatives, run through real scans: each
// alternative is a sequence of its own, so `**` at its start or end forms a
// whole path component; classes and escapes work inside alternatives as
// outside; `**` anywhere else in an alternative stays a fault.
const test = require('node:test');
const assert = require('node:assert/strict');
const sorvex = require('../..');
const { makeTree, removeTree } = require('./scan_fixture');

const files = [
  'foo', 'abc/src/bar', 'src/main.c', 'abc/srcx/y', 'node_modules/pkg/index.js', 'app/node_modules/m.js',
  'app/.git/HEAD', 'app/main.js', 'docs/a.md', 'docs/b.txt', 'docs/deep/c.md', 'lib/t1.js', 'lib/t2.js',
  'lib/ta.js', 'a,b', 'x{y}', 'a*',
];
const except = (...dropped) => files.filter((f) => !dropped.includes(f)).sort();

const cases = [
  // The host's exclude list from the issue: one pattern, two alternatives.
  { include: ['**/*'], exclude: ['{**/node_modules/**,**/.git/**}'],
    kept: except('node_modules/pkg/index.js', 'app/node_modules/m.js', 'app/.git/HEAD') },
  // `**` at the start and at the end of one alternative.
  { include: ['{**/src/**,foo}'], kept: ['abc/src/bar', 'foo', 'src/main.c'] },
  // `**` at the end of an alternative that is not the last.
  { include: ['{docs/**,lib/t1.js}'], kept: ['docs/a.md', 'docs/b.txt', 'docs/deep/c.md', 'lib/t1.js'] },
  { include: ['**/*'], exclude: ['{docs/**,app/**}'], kept: except(
    'docs/a.md', 'docs/b.txt', 'docs/deep/c.md', 'app/node_modules/m.js', 'app/.git/HEAD', 'app/main.js') },
  // `**` at the start of an alternative after a leading folder.
  { include: ['docs/{**/*.md,b.txt}'], kept: ['docs/a.md', 'docs/b.txt', 'docs/deep/c.md'] },
  // An alternative that is `**` alone matches anything there.
  { include: ['{**}'], kept: except() },
  { include: ['app/{**,x}'], kept: ['app/.git/HEAD', 'app/main.js', 'app/node_modules/m.js'] },
  // `**` in the middle of an alternative.
  { include: ['{app/**/*.js,lib/t1.js}'], kept: ['app/main.js', 'app/node_modules/m.js', 'lib/t1.js'] },
  // Classes inside alternatives, negated ones too.
  { include: ['lib/{t[12],none}.js'], kept: ['lib/t1.js', 'lib/t2.js'] },
  { include: ['lib/{t[!0-9],none}.js'], kept: ['lib/ta.js'] },
  { include: ['{a[,]b,x[{]y[}]}'], kept: ['a,b', 'x{y}'] },
  // Escapes inside alternatives: a literal comma, braces and star.
  { include: ['{a\\,b,x\\{y\\},a\\*}'], kept: ['a*', 'a,b', 'x{y}'] },
  // `*` inside an alternative still stops at "/".
  { include: ['{*.md,*/*.md}'], kept: ['docs/a.md'] },
];

test('alternatives in include and exclude lists follow the dialect in a real scan', (t) => {
  const root = makeTree(files);
  t.after(() => removeTree(root));
  for (const c of cases) {
    const label = JSON.stringify([c.include, c.exclude ?? []]);
    for (const pattern of [...c.include, ...(c.exclude ?? [])]) assert.equal(sorvex.validateGlobPattern(pattern), true, pattern);
    const result = sorvex.scanDirectory(root, c.include, c.exclude ?? [], []);
    assert.deepEqual(result.errors, [], label);
    assert.deepEqual(result.entries.map((e) => e.path).sort(), [...c.kept].sort(), label);
  }
});

test('`**` elsewhere in an alternative fails the scan with the dialect fault', (t) => {
  const root = makeTree(files);
  t.after(() => removeTree(root));
  for (const pattern of ['{a**,b}', '{**b,c}', '{a/**b,c}', '{a,b**}', '**{a,b}', '{a,b}**', 'a/**{b,c}']) {
    assert.equal(sorvex.validateGlobPattern(pattern), false, pattern);
    const result = sorvex.scanDirectory(root, ['**/*'], [pattern], []);
    assert.deepEqual(result, {
      entries: [],
      errors: [{
        code: 'GlobPatternInvalid',
        path: root,
        message: `Invalid glob pattern: error parsing glob '${pattern}': invalid use of **; must be one path component`,
      }],
    }, pattern);
  }
});
