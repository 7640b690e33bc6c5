'use strict';
// handrel-mcp driven by the MCP SDK's own client over standard input and
// output, with handrel-sim under it over the demo scene: the tools and their
// schemas, an observation, a search and an action on its numbers, a capture
// with its image and text, and stale numbers as tool errors with the code.

const assert = require('node:assert/strict');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const { DEMO_SCENE } = require('./fixtures/scenes');

const SERVER = path.resolve(__dirname, '..', 'bin', 'handrel-mcp.js');

let client;
let transport;

before(async () => {
  transport = new StdioClientTransport({
    command: process.execPath,
    args: [SERVER, '--scene', DEMO_SCENE],
    env: { ...process.env },
    stderr: 'inherit',
  });
  client = new Client({ name: 'handrel-mcp-test', version: '0' });
  await client.connect(transport);
});

after(async () => {
  await client.close();
});

// The JSON of a tool result's first text item.
function firstJson(result) {
  const item = result.content.find((c) => c.type === 'text');
  return JSON.parse(item.text);
}

async function call(name, args = {}) {
  return client.callTool({ name, arguments: args });
}

test('the tools are listed with their schemas and the numbering model', async () => {
  const { tools } = await client.listTools();
  const byName = new Map(tools.map((tool) => [tool.name, tool]));
  const wanted = [
    ['list_apps', []],
    ['list_windows', []],
    ['launch_app', ['bundle_id']],
    ['activate_app', ['pid']],
    ['observe_app', ['pid']],
    ['find_elements', ['pid']],
    ['press_observed_element', ['pid', 'index']],
    ['act_on_found_element', ['pid', 'h', 'action']],
    ['set_found_element_value', ['pid', 'h', 'text']],
    ['click', ['x', 'y']],
    ['type_text', ['text']],
    ['press_key', ['key']],
    ['scroll', ['x', 'y']],
    ['capture_display', []],
  ];
  for (const [name, required] of wanted) {
    const tool = byName.get(name);
    assert.ok(tool, name);
    assert.equal(tool.inputSchema.type, 'object', name);
    assert.deepEqual((tool.inputSchema.required || []).sort(), [...required].sort(), name);
  }
  for (const name of ['observe_app', 'find_elements', 'press_observed_element', 'act_on_found_element', 'set_found_element_value']) {
    assert.match(byName.get(name).description, /stale/, name);
  }
  assert.deepEqual(byName.get('act_on_found_element').inputSchema.properties.action.enum, ['press', 'check', 'uncheck', 'focus']);
  assert.ok(byName.get('press_key').inputSchema.properties.key.enum.includes('pagedown'));
});

test('an observation numbers the elements that a press then takes', async () => {
  const observation = firstJson(await call('observe_app', { pid: 412 }));
  assert.equal(observation.cut, false);
  const bold = observation.elements.find((e) => e.title === 'Bold');
  assert.equal(bold.value, '0');
  const press = await call('press_observed_element', { pid: 412, index: bold.i });
  assert.equal(press.isError, undefined);
  assert.deepEqual(firstJson(press), { ok: true, actions: ['AXPress'] });
  const again = firstJson(await call('observe_app', { pid: 412 }));
  assert.equal(again.elements[bold.i].value, '1');
});

test('a search in the front window by default, and an action on its numbers', async () => {
  const found = firstJson(await call('find_elements', { pid: 412, name: 'next' }));
  assert.deepEqual(found.elements.map((e) => [e.h, e.title]), [[0, 'Next']]);
  assert.deepEqual(firstJson(await call('act_on_found_element', { pid: 412, h: 0, action: 'press' })), { ok: true });
});

test('a capture comes back as a PNG image with its recognised text', async () => {
  const result = await call('capture_display', { include: ['com.example.notes'] });
  assert.equal(result.isError, undefined);
  const image = result.content.find((c) => c.type === 'image');
  assert.equal(image.mimeType, 'image/png');
  const png = Buffer.from(image.data, 'base64');
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1440, 900]);
  const summary = firstJson(result);
  assert.deepEqual([summary.display_id, summary.w, summary.h], [1, 1440, 900]);
  const texts = summary.ocr.map((line) => line.text);
  assert.ok(texts.includes('Shopping list for Saturday'), texts.join(' | '));
});

test('stale numbers and the helper\'s other errors come back as tool errors with the wire\'s code', async () => {
  firstJson(await call('observe_app', { pid: 412 }));
  const cases = [
    ['press_observed_element', { pid: 412, index: 99 }, 'stale_element', '요소 번호가 지난 관찰의 것이다. 다시 관찰한다'],
    ['act_on_found_element', { pid: 412, h: 7, action: 'press' }, 'stale_element', '찾은 요소 번호가 지났다. 다시 찾는다'],
    ['press_observed_element', { pid: 401, index: 0 }, 'not_allowed', '요소가 대상 앱 것이 아니다'],
    ['launch_app', { bundle_id: 'com.example.none' }, 'app_not_found', '앱을 찾지 못함: com.example.none'],
    ['capture_display', { display_id: 7 }, 'display_not_found', '화면을 찾지 못함: 7'],
  ];
  for (const [name, args, code, message] of cases) {
    const result = await call(name, args);
    assert.equal(result.isError, true, name);
    assert.deepEqual(firstJson(result), { error: { code, message } }, name);
  }
  const stale = await call('press_observed_element', { pid: 412, index: 99 });
  assert.match(stale.content[1].text, /observe_app/);
});

test('arguments outside the schema are refused before the desktop is touched', async () => {
  const result = await call('press_key', { key: 'F5' });
  assert.equal(result.isError, true);
  assert.match(result.content[0].text, /Invalid arguments for tool press_key/);
});
