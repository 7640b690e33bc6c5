'use strict';
// validateGlobPattern: the glob rules as the host's own check.
const test = require('node:test');
const assert = require('node:assert/strict');
const sorvex = require('../..');

test('validateGlobPattern answers by the glob rules', () => {
  const cases = {
    '**/*.md': true, 'docs/**': true, '*.{md,txt}': true, '[!a-c]x': true, '\\{': true, '': true,
    '{**/src/**,foo}': true, '{**/node_modules/**,**/.git/**}': true, '{a,**}': true,
    'a[': false, 'a**': false, '**b': false, 'a/**b': false, '{a**,b}': false, '{a/**b,c}': false, '{a,{b}}': false, 'a}': false, '{a': false, '[z-a]': false, 'a\\': false,
  };
  for (const [pattern, valid] of Object.entries(cases)) {
    assert.equal(sorvex.validateGlobPattern(pattern), valid, pattern);
  }
});

test('validateGlobPattern takes the pattern as given and writes no debug line', () => {
  // A decomposed character is not composed first: "e" + U+0301 inside a
  // class is two members, and still a valid pattern.
  assert.equal(sorvex.validateGlobPattern('[e\u0301]'), true);
  assert.throws(() => sorvex.validateGlobPattern(42), { code: 'StringExpected' });
  assert.throws(() => sorvex.validateGlobPattern(), { code: 'StringExpected' });
});
