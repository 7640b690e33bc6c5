'use strict';
// getMachineId with a fake `ioreg` first on the PATH.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const sorvex = require('../..');

function withFakeIoreg(t, body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvex-ioreg-'));
  const savedPath = process.env.PATH;
  process.env.PATH = `${dir}:${savedPath}`;
  t.after(() => {
    process.env.PATH = savedPath;
    fs.rmSync(dir, { recursive: true, force: true });
  });
  if (body !== null) fs.writeFileSync(path.join(dir, 'ioreg'), `#!/bin/sh\n${body}`, { mode: 0o755 });
  return dir;
}

test('returns the platform UUID in upper case, hyphens kept', (t) => {
  withFakeIoreg(t, `[ "$*" = "-rd1 -c IOPlatformExpertDevice" ] || exit 9
cat <<'OUT'
+-o J314sAP  <class IOPlatformExpertDevice, id 0x100000220>
    {
      "IOPlatformUUID" = "00000000-0000-0000-0000-000000000000"
      "IOPlatformUUID" = "8c1f2a3e-0b4d-4e5f-9a6b-7c8d9e0f1a2b"
    }
OUT
`);
  assert.equal(sorvex.getMachineId(), '8C1F2A3E-0B4D-4E5F-9A6B-7C8D9E0F1A2B');
  assert.equal(sorvex.getMachineId('ignored', 1), '8C1F2A3E-0B4D-4E5F-9A6B-7C8D9E0F1A2B');
});

test('failures throw GenericFailure with their message', (t) => {
  const dir = withFakeIoreg(t, 'exit 1\n');
  assert.throws(() => sorvex.getMachineId(), { code: 'GenericFailure', message: 'ioreg가 실패했습니다.' });
  fs.writeFileSync(path.join(dir, 'ioreg'), '#!/bin/sh\necho \'"IOPlatformUUID" = "xyz"\'\n');
  assert.throws(() => sorvex.getMachineId(), { code: 'GenericFailure', message: 'IOPlatformUUID를 찾지 못했습니다.' });
  process.env.PATH = dir;
  fs.rmSync(path.join(dir, 'ioreg'));
  assert.throws(() => sorvex.getMachineId(), {
    code: 'GenericFailure',
    message: 'ioreg 실행 실패: No such file or directory (os error 2)',
  });
});
