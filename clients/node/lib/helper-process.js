'use strict';
// One run of the helper program: the child process, its standard output cut
// into lines, and the tail of its standard error. The client makes a new one
// for every start of the helper.
//
// Events (all on the main thread, in this order for one run):
//   'line' (text)          one line of standard output, without its newline;
//   'end' ({code, signal, error})  once: the process ended (or never started:
//                          `error` is the spawn error) and every line it wrote
//                          has been emitted.

const { spawn } = require('node:child_process');
const { EventEmitter } = require('node:events');
const readline = require('node:readline');
const { StderrTail } = require('./stderr-tail');

// After the process has exited, how long to wait for the rest of its output:
// a program it started may hold the pipe open, so the end cannot wait for it.
const OUTPUT_DRAIN_MS = 500;

class HelperProcess extends EventEmitter {
  // command: the program; args, env, cwd: as child_process.spawn takes them;
  // stderrLimit: bytes of standard error kept; echoStderr: a writable stream
  // that also gets every byte of it (or null).
  constructor({ command, args = [], env, cwd, stderrLimit, echoStderr = null }) {
    super();
    this.stderr = new StderrTail(stderrLimit);
    this.ended = false;
    this.exit = null;
    this.whenEnded = new Promise((resolve) => this.once('end', resolve)); // resolves with `exit`
    this.child = spawn(command, args, { env, cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    this.pid = this.child.pid;

    this.child.stdin.on('error', () => {}); // a write after the helper ended: 'end' reports it
    this.openStreams = 2; // standard output and standard error, until each ends
    const streamDone = () => {
      this.openStreams -= 1;
      if (this.openStreams === 0 && this.exit) this.finish();
    };
    this.child.stderr.on('data', (chunk) => {
      this.stderr.push(chunk);
      if (echoStderr) echoStderr.write(chunk);
    });
    this.child.stderr.on('close', streamDone);
    const lines = readline.createInterface({ input: this.child.stdout, crlfDelay: Infinity });
    lines.on('line', (line) => {
      if (!this.ended) this.emit('line', line);
    });
    lines.on('close', streamDone);
    this.child.on('error', (error) => {
      // The spawn failed (or a kill did, which leaves the process running).
      if (this.pid === undefined) {
        this.exit = { code: null, signal: null, error };
        this.finish();
      }
    });
    this.child.on('exit', (code, signal) => {
      this.exit = { code, signal };
      if (this.openStreams === 0) this.finish();
      else setTimeout(() => this.finish(), OUTPUT_DRAIN_MS).unref();
    });
  }

  // Writes one line to the helper's standard input.
  writeLine(text) {
    if (!this.ended && this.child.stdin.writable) this.child.stdin.write(text + '\n');
  }

  // Ends standard input: the helper answers what it has read, then exits.
  endInput() {
    if (this.child.stdin.writable) this.child.stdin.end();
  }

  kill(signal = 'SIGKILL') {
    if (!this.ended && this.exit === null) this.child.kill(signal);
  }

  stderrText() {
    return this.stderr.text();
  }

  finish() {
    if (this.ended) return;
    this.ended = true;
    this.child.stdout.destroy();
    this.child.stderr.destroy();
    this.emit('end', this.exit);
  }
}

module.exports = { HelperProcess };
