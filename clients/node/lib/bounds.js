'use strict';
// How long the helper itself may take to answer each command, from its own
// time bounds. The client waits that long plus a margin before it gives a
// request up (and ends the helper, which is stuck: it answers one request at
// a time).
//
// Where the figures come from:
// - accessibility reads: a messaging timeout per call (1 s while observing or
//   searching, 1.5 s for actions, 3 s for a value write, the service's 6 s
//   elsewhere); an observation stops starting new elements after its budget
//   of 3 s and a search after 5 s, but the element in progress finishes its
//   reads (a dozen at most), each bounded by the timeout;
// - "act" check/uncheck presses up to three times; browsers are given up to
//   1.5 s to show a change before it is read back;
// - "launch" waits 20 s for the launch to complete, then up to 1 s for the
//   application to come to the front;
// - "capture" waits 20 s for the image; text recognition has no bound of its
//   own and takes seconds on a large image, so "ocr" adds a generous one;
// - input: fixed pauses (a triple click 375 ms, a drag 440 ms, 75 ms per key
//   combination and typed line feed or tab, 12 ms per other character) and up
//   to 1 s for the window manager when input moves the focus;
// - the installed catalogue is read once per helper: every desktop entry and
//   icon theme.

const SECOND = 1000;

const COMMAND_BOUNDS_MS = Object.freeze({
  trusted: 2 * SECOND,
  apps: 10 * SECOND,
  front: 10 * SECOND,
  previous_front: 2 * SECOND,
  installed: 30 * SECOND,
  icon: 10 * SECOND,
  displays: 2 * SECOND,
  windows: 30 * SECOND,
  window_at: 10 * SECOND,
  activate: 8 * SECOND,
  launch: 21 * SECOND,
  raise: 10 * SECOND,
  move: 10 * SECOND,
  click: 2 * SECOND,
  drag: 2 * SECOND,
  move_mouse: 1 * SECOND,
  key: 2 * SECOND,
  scroll: 2 * SECOND,
  cursor: 1 * SECOND,
  idle: 1 * SECOND,
  ax: 15 * SECOND,
  read_text: 8 * SECOND,
  ax_at: 15 * SECOND,
  press: 8 * SECOND,
  focus: 15 * SECOND,
  find: 17 * SECOND,
  act: 15 * SECOND,
  set_value: 15 * SECOND,
  capture: 25 * SECOND,
});

const UNKNOWN_COMMAND_BOUND_MS = 2 * SECOND; // answered at once with "unknown_command"
const TYPE_BASE_MS = 2 * SECOND;
const TYPE_PER_UNIT_MS = 100; // per UTF-16 unit: above the 75 ms of a line feed
const OCR_BOUND_MS = 60 * SECOND;
const DEFAULT_MARGIN_MS = 5 * SECOND;

// The helper's own bound for one request, in milliseconds. `overrides` maps
// command names to bounds that replace the table's (tests shorten them).
function helperBoundMs(request, overrides = {}) {
  const cmd = request.cmd;
  if (Object.prototype.hasOwnProperty.call(overrides, cmd)) return overrides[cmd];
  if (cmd === 'type') {
    const text = typeof request.text === 'string' ? request.text : '';
    return TYPE_BASE_MS + TYPE_PER_UNIT_MS * text.length;
  }
  if (cmd === 'capture') {
    const ocr = request.ocr === true || request.ocr === 1;
    return COMMAND_BOUNDS_MS.capture + (ocr ? OCR_BOUND_MS : 0);
  }
  if (Object.prototype.hasOwnProperty.call(COMMAND_BOUNDS_MS, cmd)) return COMMAND_BOUNDS_MS[cmd];
  return UNKNOWN_COMMAND_BOUND_MS;
}

module.exports = { COMMAND_BOUNDS_MS, DEFAULT_MARGIN_MS, helperBoundMs };
