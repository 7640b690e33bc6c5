'use strict';
// HandrelClient: one helper process at a time, requests written one per line
// and replies matched by "id". Used from the host's main thread (the Node.js
// event loop); every method returns at once.
//
// Lifecycle: the helper starts with the first request and after every end,
// with the next request. A request settles exactly once: its reply object
// (without "id"), or a HandrelError: the helper's error reply, or a client
// error when the helper did not answer (see errors.js). The helper answers in
// order, so a request's time bound runs from the moment it is the oldest one
// in flight. On a time-out the helper is ended (it is stuck) and the other
// requests in flight fail. When the helper ends, every request in flight fails
// with "helper_exited". More than `maxRestarts` unexpected ends within
// `restartWindowMs` make requests fail with "helper_restart_limit" until the
// window has moved on. close() ends the helper's input, lets it answer what
// it was sent, and waits for it to exit.

const { EventEmitter } = require('node:events');
const { DEFAULT_MARGIN_MS, helperBoundMs } = require('./bounds');
const { HandrelError } = require('./errors');
const { HelperProcess } = require('./helper-process');
const { helperCommand } = require('./helper-paths');

const DEFAULTS = Object.freeze({
  marginMs: DEFAULT_MARGIN_MS,
  maxRestarts: 5,
  restartWindowMs: 60 * 1000,
  stderrLimit: 64 * 1024,
  closeGraceMs: 2000,
});

const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
const isObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);

function describeExit(exit) {
  if (!exit) return 'an unknown status';
  if (exit.error) return `a start failure (${exit.error.message})`;
  if (exit.signal) return `signal ${exit.signal}`;
  return `exit status ${exit.code}`;
}

// The last lines of a standard error tail, short enough for a message.
function lastLines(text, limit = 400) {
  const trimmed = text.trimEnd();
  return trimmed.length <= limit ? trimmed : '…' + trimmed.slice(trimmed.length - limit);
}

const NUMBERS_GONE = 'element numbers from "ax" and "find" are gone with it: observe again';

class HandrelClient extends EventEmitter {
  // options:
  //   scene: a scene file; runs handrel-sim over it instead of handrel;
  //   helper: the program's path (default: the repository's build/bin, see
  //     helper-paths.js); command + args: any other program and its arguments;
  //   env, cwd: of the helper (default: this process's);
  //   marginMs: added to each command's own bound (bounds.js); bounds: a map
  //     from command names to the helper's bound in ms, replacing the table's;
  //   maxRestarts, restartWindowMs: the restart limit;
  //   stderrLimit: bytes of the helper's standard error kept for diagnosis;
  //   echoStderr: a writable stream that also gets the helper's standard error;
  //   closeGraceMs: how long close() lets an idle helper take to exit before
  //     it is killed.
  // Events: 'spawn' (pid), 'helper-end' ({pid, exit, stderr, expected}).
  constructor(options = {}) {
    super();
    const program = options.command
      ? { command: options.command, args: options.args || [] }
      : helperCommand({ helper: options.helper, scene: options.scene });
    this.options = { ...DEFAULTS, ...options };
    this.spawnOptions = {
      command: program.command,
      args: program.args,
      env: options.env || process.env,
      cwd: options.cwd,
      stderrLimit: this.options.stderrLimit,
      echoStderr: options.echoStderr || null,
    };
    this.bounds = options.bounds || {};
    this.helper = null; // the current run of the helper, or null
    this.endingHelpers = new Set(); // runs given up (killed) whose end has not come yet
    this.inFlight = new Map(); // id → request entry, in the order written
    this.idleWaiters = [];
    this.nextId = 1;
    this.unexpectedEnds = []; // Date.now() of each unexpected end
    this.lastEnd = null; // {exit, stderr} of the latest run that ended
    this.closed = false;
    this.closing = null;
  }

  get command() {
    return this.spawnOptions.command;
  }

  // The pid of the running helper, or undefined.
  get pid() {
    return this.helper ? this.helper.pid : undefined;
  }

  // The helper's latest standard error output (the running helper's, else
  // the last one's), at most `stderrLimit` bytes.
  stderrTail() {
    if (this.helper) return this.helper.stderrText();
    return this.lastEnd ? this.lastEnd.stderr : '';
  }

  // Sends {cmd, ...args} and resolves with the reply object without "id".
  // options.timeoutMs replaces the request's whole bound.
  request(cmd, args = {}, options = {}) {
    if (this.closed) {
      return Promise.reject(new HandrelError('client_closed', `the client is closed; "${cmd}" was not sent`, { cmd }));
    }
    if (typeof cmd !== 'string') return Promise.reject(new TypeError('cmd must be a string'));
    if (!isObject(args)) return Promise.reject(new TypeError('args must be an object'));
    const id = this.nextId++;
    const message = { ...args, cmd, id };
    let line;
    try {
      line = JSON.stringify(message);
    } catch (error) {
      return Promise.reject(error);
    }
    let helper;
    try {
      helper = this.helper || this.startHelper();
    } catch (error) {
      return Promise.reject(error);
    }
    const boundMs = options.timeoutMs !== undefined ? options.timeoutMs : helperBoundMs(message, this.bounds) + this.options.marginMs;
    return new Promise((resolve, reject) => {
      this.inFlight.set(id, { id, cmd, boundMs, resolve, reject, timer: null });
      helper.writeLine(line);
      this.armOldest();
    });
  }

  // Ends the helper's input and waits until it has exited (requests in
  // flight are answered first, each within its bound). Resolves with the
  // helper's {code, signal}, or null when none was running. Later requests
  // fail with "client_closed".
  close() {
    if (!this.closing) this.closing = this.shutDown();
    return this.closing;
  }

  async shutDown() {
    this.closed = true;
    const helper = this.helper;
    let exit = null;
    if (helper) {
      helper.endInput();
      await this.idle();
      const killer = setTimeout(() => helper.kill('SIGKILL'), this.options.closeGraceMs);
      exit = await helper.whenEnded;
      clearTimeout(killer);
    }
    await Promise.all([...this.endingHelpers].map((run) => run.whenEnded));
    if (exit && exit.error) return { code: null, signal: null };
    return exit && { code: exit.code, signal: exit.signal };
  }

  idle() {
    if (this.inFlight.size === 0) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  startHelper() {
    const now = Date.now();
    this.unexpectedEnds = this.unexpectedEnds.filter((t) => now - t < this.options.restartWindowMs);
    if (this.unexpectedEnds.length > this.options.maxRestarts) {
      const last = this.lastEnd;
      throw new HandrelError(
        'helper_restart_limit',
        `handrel ended ${this.unexpectedEnds.length} times within ${this.options.restartWindowMs} ms; ` +
          `no new helper is started until that calms down (the last one ended with ${describeExit(last && last.exit)}` +
          (last && last.stderr ? `; its last standard error: ${lastLines(last.stderr)})` : ')'),
        { stderr: last ? last.stderr : '', exit: last ? last.exit : undefined },
      );
    }
    const helper = new HelperProcess(this.spawnOptions);
    helper.on('line', (line) => this.onLine(helper, line));
    helper.on('end', (exit) => this.onEnd(helper, exit));
    this.helper = helper;
    if (helper.pid !== undefined) this.emit('spawn', helper.pid);
    return helper;
  }

  oldest() {
    const first = this.inFlight.values().next();
    return first.done ? undefined : first.value;
  }

  // Starts the time bound of the oldest request, which the helper is on now.
  armOldest() {
    const entry = this.oldest();
    if (!entry || entry.timer) return;
    entry.timer = setTimeout(() => this.onTimeout(entry), entry.boundMs);
  }

  remove(entry) {
    clearTimeout(entry.timer);
    this.inFlight.delete(entry.id);
    if (this.inFlight.size === 0) {
      for (const resolve of this.idleWaiters.splice(0)) resolve();
    } else {
      this.armOldest();
    }
  }

  onLine(helper, line) {
    if (helper !== this.helper) return;
    let reply;
    try {
      reply = JSON.parse(line);
    } catch {
      reply = undefined;
    }
    // Replies come in request order: one without a known "id" (the helper's
    // fallback line, or an answer to a line it could not read) is the oldest's.
    const entry = (isObject(reply) && hasOwn(reply, 'id') && this.inFlight.get(reply.id)) || this.oldest();
    if (!entry) return;
    this.remove(entry);
    if (!isObject(reply)) {
      entry.reject(new HandrelError('bad_reply', `handrel answered "${entry.cmd}" with a line that is not a JSON object: ${line.slice(0, 200)}`, { cmd: entry.cmd }));
    } else if (hasOwn(reply, 'error')) {
      const error = reply.error;
      if (isObject(error) && typeof error.code === 'string') {
        entry.reject(new HandrelError(error.code, String(error.message), { cmd: entry.cmd, fromHelper: true }));
      } else {
        entry.reject(new HandrelError('bad_reply', `handrel could not write its reply to "${entry.cmd}" as JSON`, { cmd: entry.cmd, fromHelper: true }));
      }
    } else {
      delete reply.id;
      entry.resolve(reply);
    }
  }

  onTimeout(entry) {
    const helper = this.helper;
    this.remove(entry);
    const stderr = helper.stderrText();
    entry.reject(
      new HandrelError(
        'helper_timeout',
        `handrel did not answer "${entry.cmd}" within ${entry.boundMs} ms; the helper was ended and the next request starts a new one (${NUMBERS_GONE})`,
        { cmd: entry.cmd, stderr },
      ),
    );
    this.giveUp(helper, `it was ended because "${entry.cmd}" got no answer in time`);
  }

  // Ends a run that cannot go on: its requests in flight fail now, and the
  // next request starts a new helper without waiting for this one's end.
  giveUp(helper, why) {
    this.helper = null;
    this.endingHelpers.add(helper);
    this.unexpectedEnds.push(Date.now());
    this.lastEnd = { exit: { code: null, signal: 'SIGKILL' }, stderr: helper.stderrText() };
    helper.kill('SIGKILL');
    this.failInFlight((entry) => new HandrelError('helper_exited', `handrel did not answer "${entry.cmd}": ${why} (${NUMBERS_GONE})`, { cmd: entry.cmd, stderr: this.lastEnd.stderr }));
  }

  onEnd(helper, exit) {
    this.endingHelpers.delete(helper);
    const expected = this.closed && !exit.error;
    const stderr = helper.stderrText();
    this.emit('helper-end', { pid: helper.pid, exit, stderr, expected });
    if (helper !== this.helper) return;
    this.helper = null;
    this.lastEnd = { exit, stderr };
    if (!expected) this.unexpectedEnds.push(Date.now());
    const tail = stderr ? `; its last standard error: ${lastLines(stderr)}` : '';
    if (exit.error) {
      this.failInFlight((entry) => new HandrelError('helper_start_failed', `handrel could not be started for "${entry.cmd}" (${this.spawnOptions.command}: ${exit.error.message})`, { cmd: entry.cmd, stderr, exit }));
    } else {
      this.failInFlight(
        (entry) =>
          new HandrelError(
            'helper_exited',
            `handrel (pid ${helper.pid}) ended with ${describeExit(exit)} before it answered "${entry.cmd}"; the next request starts a new helper (${NUMBERS_GONE})${tail}`,
            { cmd: entry.cmd, stderr, exit },
          ),
      );
    }
  }

  failInFlight(errorFor) {
    const entries = [...this.inFlight.values()];
    for (const entry of entries) {
      this.remove(entry);
      entry.reject(errorFor(entry));
    }
  }
}

module.exports = { HandrelClient, DEFAULTS };
