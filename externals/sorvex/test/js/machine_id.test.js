'use strict';
// getMachineId: on macOS with a fake `ioreg` first on the PATH; on Linux
// from the firmware's product UUID or the system's machine-id.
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

const onMac = { skip: process.platform !== 'darwin' && 'reads ioreg on macOS only' };
const onLinux = { skip: process.platform !== 'linux' && 'reads the machine-id files on Linux only' };

test('returns the platform UUID in upper case, hyphens kept', onMac, (t) => {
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

test('failures throw GenericFailure with their message', onMac, (t) => {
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

test('on Linux: the firmware UUID when readable, else the machine-id, as a Mac UUID is written', onLinux, () => {
  const read = (file) => {
    try {
      return fs.readFileSync(file, 'latin1').trim();
    } catch {
      return null;
    }
  };
  const usable = (text) => text !== null && /^[0-9a-fA-F-]+$/.test(text) &&
    text.replace(/-/g, '').length === 32 && /[1-9a-fA-F]/.test(text) && /[0-9a-eA-E]/.test(text);
  const firmware = read('/sys/class/dmi/id/product_uuid');
  const source = [firmware, read('/etc/machine-id'), read('/var/lib/dbus/machine-id')].find(usable);
  assert.ok(source, 'this machine has a machine-id');
  const hex = source.replace(/-/g, '').toUpperCase();
  const expected = [hex.slice(0, 8), hex.slice(8, 12), hex.slice(12, 16), hex.slice(16, 20), hex.slice(20)].join('-');
  const id = sorvex.getMachineId();
  assert.match(id, /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/);
  assert.equal(id, expected);
  assert.equal(sorvex.getMachineId(), id);
});
