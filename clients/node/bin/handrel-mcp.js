#!/usr/bin/env node
'use strict';
// handrel-mcp: the desktop as MCP tools over standard input and output.
//   handrel-mcp [--scene FILE] [--helper PATH] [--verbose]
// --scene runs the tools over handrel-sim and that scene; without it over
// handrel on the session's desktop (DISPLAY and the session bus as this
// process has them). --helper names the program instead of the repository's
// build/bin one; --verbose copies the helper's standard error to ours.

const { parseArgs } = require('node:util');
const { StdioServerTransport } = require('@modelcontextprotocol/sdk/server/stdio.js');
const { HandrelClient } = require('../lib/client');
const { createServer } = require('../mcp/server');

const USAGE = 'usage: handrel-mcp [--scene FILE] [--helper PATH] [--verbose]\n';

async function main() {
  let values;
  try {
    ({ values } = parseArgs({
      options: { scene: { type: 'string' }, helper: { type: 'string' }, verbose: { type: 'boolean' }, help: { type: 'boolean' } },
    }));
  } catch (error) {
    process.stderr.write(`handrel-mcp: ${error.message}\n${USAGE}`);
    process.exit(2);
  }
  if (values.help) {
    process.stdout.write(USAGE);
    return;
  }
  const client = new HandrelClient({
    scene: values.scene,
    helper: values.helper,
    echoStderr: values.verbose ? process.stderr : null,
  });
  const server = createServer(client);
  const transport = new StdioServerTransport();
  let ending = false;
  const end = async () => {
    if (ending) return;
    ending = true;
    await server.close().catch(() => {});
    await client.close();
    process.exit(0);
  };
  transport.onclose = end;
  process.stdin.on('end', end);
  process.on('SIGTERM', end);
  process.on('SIGINT', end);
  await server.connect(transport);
}

main().catch((error) => {
  process.stderr.write(`handrel-mcp: ${error.stack || error}\n`);
  process.exit(1);
});
