'use strict';
// The host-side client of the handrel helper: see lib/client.js for the
// contract and index.d.ts for every command's arguments and reply.
const { HandrelClient, DEFAULTS } = require('./lib/client');
const { HandrelError, WIRE_ERROR_CODES, CLIENT_ERROR_CODES } = require('./lib/errors');
const { COMMAND_BOUNDS_MS, DEFAULT_MARGIN_MS, helperBoundMs } = require('./lib/bounds');
const { helperBinDir, helperCommand } = require('./lib/helper-paths');

module.exports = {
  HandrelClient,
  HandrelError,
  WIRE_ERROR_CODES,
  CLIENT_ERROR_CODES,
  COMMAND_BOUNDS_MS,
  DEFAULT_MARGIN_MS,
  CLIENT_DEFAULTS: DEFAULTS,
  helperBoundMs,
  helperBinDir,
  helperCommand,
};
