'use strict';
// The errors a request can end with. Every failure reaches the caller as a
// HandrelError whose `code` is either one of the helper's own codes (the
// helper answered with an error reply; `fromHelper` is true) or one of the
// client's codes below (the helper could not answer: it did not start, ended,
// took too long, or wrote something that is not a reply).

// Codes the helper writes in its error replies.
const WIRE_ERROR_CODES = Object.freeze([
  'unknown_command',
  'app_not_found',
  'launch_failed',
  'stale_element',
  'not_allowed',
  'invalid_input',
  'secure_field',
  'timeout',
  'display_not_found',
  'encode_failed',
  'failed',
  'bad_json',
]);

// Codes of the client: the request got no reply from the helper.
const CLIENT_ERROR_CODES = Object.freeze([
  'helper_start_failed', // the program could not be started (missing, not executable)
  'helper_exited', // the helper ended while the request was in flight
  'helper_timeout', // no reply within the request's bound; the helper was ended
  'helper_restart_limit', // the helper ended too often lately; no new one is started
  'bad_reply', // the helper wrote a line that is not a reply object
  'client_closed', // close() was called before the request
]);

class HandrelError extends Error {
  // code: one of the two lists above; message: for a wire error the helper's
  // own (Korean) message, else the client's explanation. details: `cmd` (the
  // request's command), `fromHelper`, `stderr` (the helper's last standard
  // error output, for client errors), `exit` ({code, signal} of the helper
  // that ended).
  constructor(code, message, details = {}) {
    super(message);
    this.name = 'HandrelError';
    this.code = code;
    this.cmd = details.cmd;
    this.fromHelper = Boolean(details.fromHelper);
    if (details.stderr !== undefined) this.stderr = details.stderr;
    if (details.exit !== undefined) this.exit = details.exit;
  }
}

module.exports = { HandrelError, WIRE_ERROR_CODES, CLIENT_ERROR_CODES };
