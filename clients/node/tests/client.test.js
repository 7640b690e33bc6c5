'use strict';
// The client over handrel-sim scenes (and a stand-in helper for faults the
// real one shows only rarely): replies matched to their requests, errors,
// the end of a helper mid-request, a request that never answers, the
// restart limit and close().

const assert = require('node:assert/strict');
const { once } = require('node:events');
const { after, describe, test } = require('node:test');
const { HandrelClient, HandrelError, helperBoundMs } = require('..');
const { DEMO_SCENE, SIM, FAKE_HELPER, sceneFolder, slowScene, running } = require('./fixtures/scenes');

const scenes = sceneFolder();
after(() => scenes.remove());

// Runs `body` with a client and closes it on every way out.
async function withClient(options, body) {
  const client = new HandrelClient(options);
  try {
    return await body(client);
  } finally {
    await client.close();
  }
}

async function rejection(promise) {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  assert.fail('the request was expected to fail');
}

describe('requests and replies', () => {
  test('pipelined requests each get their own reply, without the id', () =>
    withClient({ scene: DEMO_SCENE }, async (client) => {
      const [displays, apps, observation, text, front] = await Promise.all([
        client.request('displays'),
        client.request('apps'),
        client.request('ax', { pid: 412 }),
        client.request('read_text', { index: 1, start: 5, length: 4 }),
        client.request('front', { id: 'ignored: the client numbers requests' }),
      ]);
      assert.deepEqual(displays.displays.map((d) => d.id), [1, 2]);
      assert.deepEqual(apps.apps.map((a) => a.pid), [401, 412]);
      assert.equal(observation.elements[1].role, 'AXTextArea');
      assert.deepEqual(text, { text: 'Eggs', start: 5, value_len: 18 });
      assert.equal(front.pid, 412);
      for (const reply of [displays, apps, observation, text, front]) assert.equal('id' in reply, false);
    }));

  test("the helper's error replies reject with its code and message", () =>
    withClient({ scene: DEMO_SCENE }, async (client) => {
      const cases = [
        ['press', { index: 0, pid: 412 }, 'stale_element', '요소 번호가 지난 관찰의 것이다. 다시 관찰한다'],
        ['act', { h: 3, pid: 412, action: 'press' }, 'stale_element', '찾은 요소 번호가 지났다. 다시 찾는다'],
        ['find', { pid: 412 }, 'invalid_input', 'hwnd나 within이 필요하다'],
        ['launch', { bundle_id: 'com.example.none' }, 'app_not_found', '앱을 찾지 못함: com.example.none'],
        ['capture', { display_id: 7, out: '/tmp/x.png' }, 'display_not_found', '화면을 찾지 못함: 7'],
        ['Apps', {}, 'unknown_command', '알 수 없는 명령 Apps'],
      ];
      for (const [cmd, args, code, message] of cases) {
        const error = await rejection(client.request(cmd, args));
        assert.ok(error instanceof HandrelError, cmd);
        assert.deepEqual([error.code, error.message, error.cmd, error.fromHelper], [code, message, cmd, true]);
      }
      // The helper goes on after its errors.
      assert.equal((await client.request('previous_front')).pid, 401);
    }));

  test('lines without a known id go to the oldest request; a line that is not a reply fails it', () =>
    withClient({ command: process.execPath, args: [FAKE_HELPER] }, async (client) => {
      const [fallback, garbage, echo] = await Promise.allSettled([
        client.request('fallback'),
        client.request('garbage'),
        client.request('hello'),
      ]);
      assert.equal(fallback.reason.code, 'bad_reply');
      assert.match(fallback.reason.message, /could not write its reply to "fallback" as JSON/);
      assert.equal(garbage.reason.code, 'bad_reply');
      assert.match(garbage.reason.message, /<<not json>>/);
      assert.deepEqual(echo.value, { echo: 'hello' });
    }));

  test('arguments that cannot be sent are refused before anything is written', () =>
    withClient({ scene: DEMO_SCENE }, async (client) => {
      await assert.rejects(client.request('type', { text: 10n }), TypeError);
      await assert.rejects(client.request('apps', ['not', 'an', 'object']), TypeError);
      assert.equal((await client.request('previous_front')).pid, 401);
    }));
});

describe('the helper ending', () => {
  test('a helper killed mid-request fails every request in flight; the next request starts a new one', () =>
    withClient({ scene: scenes.write('slow.json', slowScene(60000)) }, async (client) => {
      await client.request('displays');
      const first = client.pid;
      const capture = client.request('capture', { display_id: 1, include: [], out: `${scenes.dir}/c.png` });
      const queued = client.request('apps');
      process.kill(first, 'SIGKILL');
      for (const [error, cmd] of [
        [await rejection(capture), 'capture'],
        [await rejection(queued), 'apps'],
      ]) {
        assert.equal(error.code, 'helper_exited');
        assert.equal(error.cmd, cmd);
        assert.equal(error.exit.signal, 'SIGKILL');
        assert.match(error.message, new RegExp(`pid ${first}\\) ended with signal SIGKILL before it answered "${cmd}"`));
      }
      assert.deepEqual((await client.request('apps')).apps.map((a) => a.pid), [100]);
      assert.notEqual(client.pid, first);
    }));

  test('standard error is kept and carried by the errors of the requests in flight', () =>
    withClient({ command: process.execPath, args: [FAKE_HELPER] }, async (client) => {
      const error = await rejection(client.request('die'));
      assert.equal(error.code, 'helper_exited');
      assert.equal(error.exit.code, 3);
      assert.equal(error.stderr, 'fake helper: giving up\n');
      assert.match(error.message, /exit status 3 .*giving up/);
      assert.equal(client.stderrTail(), 'fake helper: giving up\n');
    }));

  test('a crash loop stops at the restart limit', () =>
    withClient({ helper: SIM, scene: `${scenes.dir}/missing.json`, maxRestarts: 2, restartWindowMs: 60000 }, async (client) => {
      for (let start = 0; start < 3; start++) {
        const error = await rejection(client.request('apps'));
        assert.equal(error.code, 'helper_exited');
        assert.equal(error.exit.code, 2);
        assert.match(error.stderr, /cannot read scene .*missing\.json/);
      }
      const error = await rejection(client.request('apps'));
      assert.equal(error.code, 'helper_restart_limit');
      assert.match(error.message, /ended 3 times within 60000 ms.*exit status 2.*cannot read scene/s);
      assert.equal(client.pid, undefined);
    }));

  test('a program that cannot be started fails with helper_start_failed', () =>
    withClient({ helper: `${scenes.dir}/no-such-helper`, scene: DEMO_SCENE }, async (client) => {
      const error = await rejection(client.request('apps'));
      assert.equal(error.code, 'helper_start_failed');
      assert.match(error.message, /no-such-helper: spawn .*ENOENT/);
    }));
});

describe('time bounds', () => {
  test('a request that never answers times out; the stuck helper is ended and the next request gets a new one', () =>
    withClient({ scene: scenes.write('hang.json', slowScene(0)), bounds: { launch: 0 }, marginMs: 300 }, async (client) => {
      await client.request('displays');
      const stuck = client.pid;
      const ended = once(client, 'helper-end');
      const launch = client.request('launch', { bundle_id: 'com.example.hang' });
      const queued = client.request('apps');
      const timedOut = await rejection(launch);
      assert.equal(timedOut.code, 'helper_timeout');
      assert.match(timedOut.message, /did not answer "launch" within 300 ms/);
      const behind = await rejection(queued);
      assert.equal(behind.code, 'helper_exited');
      assert.match(behind.message, /"launch" got no answer in time/);
      const [end] = await ended;
      assert.deepEqual([end.pid, end.exit.signal, end.expected], [stuck, 'SIGKILL', false]);
      assert.equal(running(stuck), false);
      assert.deepEqual((await client.request('apps')).apps.map((a) => a.pid), [100]);
      assert.notEqual(client.pid, stuck);
    }));

  test("a request's bound runs from when the helper is on it, not from when it was sent", () =>
    withClient({ scene: scenes.write('slow-capture.json', slowScene(1000)), bounds: { capture: 3000, apps: 0 }, marginMs: 500 }, async (client) => {
      const capture = client.request('capture', { display_id: 1, include: [], out: `${scenes.dir}/slow.png` });
      const apps = client.request('apps'); // waits a second behind the capture, longer than its own 500 ms
      assert.equal((await capture).w, 320);
      assert.equal((await apps).apps.length, 1);
    }));

  test('bounds follow the pauses of what is asked', () => {
    assert.ok(helperBoundMs({ cmd: 'type', text: '\n'.repeat(1000) }) >= 1000 * 75);
    assert.ok(helperBoundMs({ cmd: 'capture', ocr: true }) > helperBoundMs({ cmd: 'capture' }));
    assert.ok(helperBoundMs({ cmd: 'launch' }) > 20000);
    assert.equal(helperBoundMs({ cmd: 'ax' }, { ax: 7 }), 7);
  });
});

describe('close', () => {
  test('close lets the helper answer what it was sent, waits for its exit, and refuses later requests', async () => {
    const client = new HandrelClient({ scene: DEMO_SCENE });
    const observation = client.request('ax', { pid: 412 });
    const pid = client.pid;
    const exit = await client.close();
    assert.equal((await observation).elements.length, 11);
    assert.deepEqual(exit, { code: 0, signal: null });
    assert.equal(running(pid), false);
    const error = await rejection(client.request('apps'));
    assert.equal(error.code, 'client_closed');
    assert.equal(await client.close(), exit);
  });

  test('close of a client that never started a helper resolves at once', async () => {
    assert.equal(await new HandrelClient({ scene: DEMO_SCENE }).close(), null);
  });
});
