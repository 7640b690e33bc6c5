'use strict';
// The type declarations against real replies: every request of the demo
// transcript, and a few more commands, is sent to handrel-sim over the demo
// scene; its arguments and its reply are written into a TypeScript file as
// literals of the declared types, which the compiler checks in strict mode
// (so a key the declarations lack, or a wrongly typed one, fails).

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { HandrelClient, HandrelError } = require('..');
const { DEMO_SCENE, DEMO_REQUESTS } = require('./fixtures/scenes');

const PACKAGE = path.resolve(__dirname, '..');

const MORE_REQUESTS = [
  { cmd: 'cursor' },
  { cmd: 'ax_at', x: 600, y: 250 },
  { cmd: 'ax_at', x: -5000, y: -5000 },
  { cmd: 'window_at', x: 5, y: 5, exclude: [30, 31] },
  { cmd: 'activate', pid: 401 },
  { cmd: 'launch', bundle_id: 'com.example.notes' },
  { cmd: 'raise', pid: 412, index: 0 },
  { cmd: 'move', pid: 412, index: 0, x: 10, y: 20, w: 300, h: 200 },
  { cmd: 'drag', x: 1, y: 2, x2: 30, y2: 40 },
  { cmd: 'move_mouse', x: 3, y: 4 },
  { cmd: 'icon', path: '/nowhere' },
  { cmd: 'focus', pid: 99999 },
  { cmd: 'ax', pid: 412, max: 1, max_value: 3, store: false },
  { cmd: 'find', pid: 412, hwnd: 5021, roles: ['AXCheckBox', 'AXMenuItem'], exact: false, max: 5 },
  { cmd: 'act', h: 0, pid: 412, action: 'check' },
  { cmd: 'set_value', h: 0, pid: 412, text: 'y' },
  { cmd: 'capture', display_id: 1, include: [], width: 144, height: 90, out: '', menu_bar: false },
];

function demoRequests() {
  return fs
    .readFileSync(DEMO_REQUESTS, 'utf8')
    .split('\n')
    .flatMap((line) => {
      try {
        return [JSON.parse(line)];
      } catch {
        return [];
      }
    });
}

test('the declared types accept every real request and reply', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'handrel-types-'));
  const client = new HandrelClient({ scene: DEMO_SCENE });
  try {
    const lines = [
      `import type { CommandArgs, CommandReply, ErrorCode } from ${JSON.stringify(PACKAGE)};`,
      `import { HandrelClient } from ${JSON.stringify(PACKAGE)};`,
      // The overloads: a known command's reply is typed, an unknown one is a record.
      'async function typed(client: HandrelClient) {',
      '  const observation = await client.request("ax", { pid: 1 });',
      '  const first: number = observation.elements[0].i;',
      '  const other: Record<string, unknown> = await client.request("later_command", { any: 1 });',
      '  return [first, other];',
      '}',
    ];
    for (const [n, request] of [...demoRequests(), ...MORE_REQUESTS].entries()) {
      const { cmd, id, ...args } = request;
      if (request.out !== undefined) args.out = path.join(dir, `capture-${n}.png`);
      let reply;
      try {
        reply = await client.request(cmd, args);
      } catch (error) {
        assert.ok(error instanceof HandrelError);
        lines.push(`const error${n}: ErrorCode = ${JSON.stringify(error.code)};`);
        continue;
      }
      lines.push(`const args${n}: CommandArgs<${JSON.stringify(cmd)}> = ${JSON.stringify(args)};`);
      lines.push(`const reply${n}: CommandReply<${JSON.stringify(cmd)}> = ${JSON.stringify(reply)};`);
    }
    const file = path.join(dir, 'replies.ts');
    fs.writeFileSync(file, lines.join('\n') + '\n');
    const tsc = path.join(PACKAGE, 'node_modules', 'typescript', 'bin', 'tsc');
    const options = ['--noEmit', '--strict', '--noUnusedLocals', 'false', '--target', 'es2020', '--module', 'commonjs'];
    options.push('--moduleResolution', 'node', '--typeRoots', path.join(PACKAGE, 'node_modules', '@types'), '--types', 'node');
    try {
      execFileSync(process.execPath, [tsc, ...options, file], { encoding: 'utf8' });
    } catch (error) {
      assert.fail(`tsc found faults:\n${error.stdout}${error.stderr}`);
    }
  } finally {
    await client.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
