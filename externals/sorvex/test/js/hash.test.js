'use strict';
// computeHashVerified against Node's own MD5 and file metadata.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { computeHashVerified, HashErrorKind } = require('../..');

const md5 = (...parts) => {
  const h = crypto.createHash('md5');
  for (const p of parts) h.update(p);
  return h.digest('hex');
};

let dir;
test.before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvex-hash-js-')); });
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

// Writes a file with an mtime of exactly 1700000000.5 s.
function write(name, content) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, content);
  fs.utimesSync(file, 1700000000.5, 1700000000.5);
  return { file, size: Buffer.byteLength(content), mtimeMs: fs.lstatSync(file).mtimeMs };
}

test('empty file: Ok with the MD5 of the empty input', () => {
  const { file, mtimeMs } = write('empty', '');
  const r = computeHashVerified(file, 0, mtimeMs);
  assert.deepEqual({ hash: r.hash, kind: r.kind, message: r.message },
    { hash: 'd41d8cd98f00b204e9800998ecf8427e', kind: HashErrorKind.Ok, message: '' });
  assert.equal(r.queueWaitMs, 0);
  assert.equal(r.computeDurationMs, r.totalDurationMs);
  assert.ok(r.totalDurationMs >= 0);
});

test('content digest equals node:crypto MD5, across buffer boundaries', () => {
  for (const size of [1, 4095, 524287, 524288, 524289, 3 * 524288 + 5]) {
    const content = crypto.randomBytes(size);
    const { file, mtimeMs } = write(`r${size}`, content);
    const r = computeHashVerified(file, size, mtimeMs);
    assert.equal(r.kind, 'Ok');
    assert.equal(r.hash, md5(content), `size ${size}`);
  }
});

test('every padding case: sizes 0 to 200 equal node:crypto MD5', () => {
  const all = crypto.randomBytes(200);
  for (let size = 0; size <= 200; size++) {
    const { file, mtimeMs } = write(`p${size}`, all.subarray(0, size));
    assert.equal(computeHashVerified(file, size, mtimeMs).hash, md5(all.subarray(0, size)), `size ${size}`);
  }
});

test('mtime tolerance: 2 ms passes, 2.001 ms is StatMtimeMismatch', () => {
  const { file, mtimeMs } = write('t', 'hello');
  assert.equal(computeHashVerified(file, 5, mtimeMs + 2).kind, 'Ok');
  assert.equal(computeHashVerified(file, 5, mtimeMs - 2).kind, 'Ok');
  const expected = mtimeMs + 2.001;
  const r = computeHashVerified(file, 5, expected);
  assert.equal(r.kind, 'StatMtimeMismatch');
  assert.equal(r.hash, '');
  assert.equal(r.message, `actual=${mtimeMs}, expected=${expected}`);
  assert.equal(computeHashVerified(file, 5, NaN).kind, 'StatMtimeMismatch');
});

test('size is tested first', () => {
  const { file } = write('s', 'hello');
  const r = computeHashVerified(file, 6, 0);
  assert.equal(r.kind, 'StatSizeMismatch');
  assert.equal(r.message, 'actual=5, expected=6');
});

test('expected size: fraction dropped, negative and NaN become 0', () => {
  const ten = write('ten', '0123456789');
  assert.equal(computeHashVerified(ten.file, 10.9, ten.mtimeMs).kind, 'Ok');
  const empty = write('zero', '');
  for (const size of [-5, NaN, -0, 0.999]) {
    assert.equal(computeHashVerified(empty.file, size, empty.mtimeMs).kind, 'Ok', String(size));
  }
  assert.equal(computeHashVerified(ten.file, -5, ten.mtimeMs).message, 'actual=10, expected=0');
  assert.equal(computeHashVerified(ten.file, 1e300, ten.mtimeMs).message,
    'actual=10, expected=18446744073709551615');
});

test('missing file, directory, symbolic link', () => {
  const missing = computeHashVerified(path.join(dir, 'nope'), 1, 1);
  assert.equal(missing.kind, 'ComputeError');
  assert.equal(missing.hash, '');
  assert.equal(missing.message, 'stat failed: No such file or directory (os error 2)');

  const st = fs.lstatSync(dir);
  const d = computeHashVerified(dir, st.size, st.mtimeMs);
  assert.equal(d.kind, 'ComputeError');
  assert.equal(d.message, 'Is a directory (os error 21)');

  const target = write('target', '0123456789');
  const link = path.join(dir, 'link');
  fs.symlinkSync(target.file, link);
  const lst = fs.lstatSync(link);
  assert.equal(computeHashVerified(link, 10, lst.mtimeMs).kind, 'StatSizeMismatch');
  const viaLink = computeHashVerified(link, lst.size, lst.mtimeMs);
  assert.equal(viaLink.kind, 'BytesReadMismatch');
  assert.equal(viaLink.message, `bytes_read=10, expected=${lst.size}`);
});

test('a file whose content differs from its metadata gives BytesReadMismatch', { skip: !fs.existsSync('/proc/self/status') }, () => {
  const st = fs.lstatSync('/proc/self/status');
  const r = computeHashVerified('/proc/self/status', st.size, st.mtimeMs);
  assert.equal(r.kind, 'BytesReadMismatch');
  assert.match(r.message, /^bytes_read=\d+, expected=0$/);
});

test('a path with a NUL byte fails as a stat failure', () => {
  const r = computeHashVerified('/tmp/a\0b', 0, 0);
  assert.equal(r.kind, 'ComputeError');
  assert.equal(r.message, 'stat failed: file name contained an unexpected NUL byte');
});
