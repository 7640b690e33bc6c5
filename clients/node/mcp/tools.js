'use strict';
// The desktop as MCP tools: each entry names a tool, describes it for an
// agent, gives its arguments' schema (zod shapes) and runs it over a
// HandrelClient. `run` returns the tool's content items; a HandrelError it
// throws becomes a tool error (see server.js).
//
// The numbering model the descriptions teach: observe_app numbers elements
// "i" and find_elements numbers matches "h"; the acting tools take those
// numbers; each observation or search replaces its numbering, so numbers go
// stale and the tools then answer "stale_element".

const fs = require('node:fs/promises');
const os = require('node:os');
const path = require('node:path');
const { z } = require('zod');
const { HandrelError } = require('../lib/errors');
const { KEY_NAMES, MODIFIER_NAMES } = require('../lib/keys');

const OBSERVE_FIRST =
  'Numbers come from observe_app ("i") and find_elements ("h"); every new observation or search replaces the previous numbering, ' +
  'so a number is valid only until the next observe_app / find_elements. On "stale_element", observe or find again and use the new numbers.';

const pid = z.number().int().describe('Process id of the application (from list_apps or launch_app)');
const point = {
  x: z.number().describe('Screen x in points, global coordinates, origin at the top-left of the main display'),
  y: z.number().describe('Screen y in points, growing downward'),
};
const mods = z
  .array(z.enum([...MODIFIER_NAMES]))
  .optional()
  .describe('Modifier keys held (on Linux "cmd" is the Super key)');

const json = (value) => [{ type: 'text', text: JSON.stringify(value) }];

// The frontmost window of an application on the normal layer, from the
// window list: the default search scope of find_elements.
async function frontWindowOf(client, appPid) {
  const { windows } = await client.request('windows');
  const window = windows.find((w) => w.pid === appPid && w.layer === 0) || windows.find((w) => w.pid === appPid);
  return window ? window.id : undefined;
}

// Picks the display to capture: the one asked for, else the main one.
async function displayFor(client, displayId) {
  const { displays } = await client.request('displays');
  if (displayId !== undefined) return displays.find((d) => d.id === displayId) || { id: displayId, box: null };
  return displays.find((d) => d.main) || displays[0];
}

async function capture(client, args) {
  const display = await displayFor(client, args.display_id);
  if (!display) throw new HandrelError('display_not_found', 'the desktop reports no display');
  let include = args.include;
  if (include === undefined) {
    const { apps } = await client.request('apps');
    include = apps.map((app) => app.bundle_id).filter((id) => id !== '');
  }
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'handrel-mcp-'));
  const out = path.join(dir, 'capture.png');
  try {
    // The image's size defaults to the display's in points (0: the helper's choice).
    const request = {
      display_id: display.id,
      include,
      width: args.width !== undefined ? args.width : display.box ? Math.round(display.box[2]) : 0,
      height: args.height !== undefined ? args.height : display.box ? Math.round(display.box[3]) : 0,
      out,
      ocr: args.ocr !== false,
    };
    if (args.menu_bar !== undefined) request.menu_bar = args.menu_bar;
    const reply = await client.request('capture', request);
    const png = await fs.readFile(out);
    const summary = { display_id: display.id, display_box: display.box, include, w: reply.w, h: reply.h };
    if (reply.ocr) summary.ocr = reply.ocr;
    return [{ type: 'image', data: png.toString('base64'), mimeType: 'image/png' }, ...json(summary)];
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

const TOOLS = [
  {
    name: 'list_apps',
    description: 'Lists the running applications: pid, bundle_id, name, path, whether active (frontmost) and hidden.',
    inputSchema: {},
    run: async (client) => json(await client.request('apps')),
  },
  {
    name: 'list_installed_apps',
    description: 'Lists the installed applications (bundle_id, localized name, alt_name, path). A bundle_id is what launch_app takes.',
    inputSchema: {},
    run: async (client) => json(await client.request('installed')),
  },
  {
    name: 'list_windows',
    description:
      'Lists the on-screen windows, front to back: id (the window number find_elements takes as hwnd), pid, owner, title, layer (0 = normal) and box [x, y, width, height] in screen points.',
    inputSchema: {},
    run: async (client) => json(await client.request('windows')),
  },
  {
    name: 'list_displays',
    description: 'Lists the displays: id (what capture_display takes), box [x, y, width, height] in screen points, and which is the main one.',
    inputSchema: {},
    run: async (client) => json(await client.request('displays')),
  },
  {
    name: 'launch_app',
    description:
      'Brings a running instance of an application to the front, or starts it, by bundle_id (from list_installed_apps or list_apps). Answers its pid (0 when the start did not complete within 20 s). Errors: app_not_found, launch_failed.',
    inputSchema: { bundle_id: z.string().describe('Bundle id; on Linux the desktop-file id such as org.gnome.TextEditor.desktop') },
    run: async (client, args) => json(await client.request('launch', { bundle_id: args.bundle_id })),
  },
  {
    name: 'activate_app',
    description: 'Brings a running application to the front. ok is false when there is no such application or it refused.',
    inputSchema: { pid },
    run: async (client, args) => json(await client.request('activate', { pid: args.pid })),
  },
  {
    name: 'observe_app',
    description:
      'Observes an application: its focused window, its dialogs and its menu bar as a flat list of elements, each numbered "i", with role, title, desc, value and on-screen box. ' +
      'Call this before press_observed_element or read_observed_text: they take these "i" numbers. ' +
      'Each call replaces the previous observation\'s numbering (of every application), so numbers go stale: observe again after the interface changed or when a tool answers stale_element. ' +
      '"cut": true means the list was cut by max or by the 3-second budget.',
    inputSchema: {
      pid,
      max: z.number().int().positive().optional().describe('Most elements to report (default 300)'),
      max_value: z.number().int().positive().optional().describe('Longest value reported per element, UTF-16 units (default 6000)'),
    },
    run: async (client, args) => {
      const request = { pid: args.pid };
      if (args.max !== undefined) request.max = args.max;
      if (args.max_value !== undefined) request.max_value = args.max_value;
      return json(await client.request('ax', request));
    },
  },
  {
    name: 'read_observed_text',
    description:
      'Reads the value of observed element number "i" (from the latest observe_app) in pieces: length units from start. ' + OBSERVE_FIRST,
    inputSchema: {
      index: z.number().int().describe('The element\'s "i" from the latest observe_app'),
      start: z.number().int().nonnegative().optional().describe('First UTF-16 unit (default 0)'),
      length: z.number().int().positive().optional().describe('Units to read (default 6000)'),
    },
    run: async (client, args) => json(await client.request('read_text', args)),
  },
  {
    name: 'press_observed_element',
    description:
      'Presses observed element number "i" (from the latest observe_app of the same pid) without moving the mouse. ' + OBSERVE_FIRST + ' Errors: stale_element, not_allowed (the element is another application\'s).',
    inputSchema: { pid, index: z.number().int().describe('The element\'s "i" from the latest observe_app') },
    run: async (client, args) => json(await client.request('press', { index: args.index, pid: args.pid })),
  },
  {
    name: 'find_elements',
    description:
      'Searches an application window (hwnd from list_windows; default: the application\'s frontmost window) or below a found element (within = its "h") ' +
      'for elements by name (case-insensitive part of a title, description, placeholder or label), roles or automation_id. ' +
      'Matches are numbered "h"; act_on_found_element and set_found_element_value take these numbers. ' +
      'Each search replaces the previous search\'s numbering, so numbers go stale: search again when a tool answers stale_element. total counts every match, also those beyond max.',
    inputSchema: {
      pid,
      hwnd: z.number().int().optional().describe('Window number ("id" of list_windows) to search in'),
      within: z.number().int().optional().describe('"h" of a found element to search below (from the latest find_elements)'),
      name: z.string().optional().describe('Text to look for in the labels'),
      exact: z.boolean().optional().describe('Whole-label, case-sensitive equality instead'),
      roles: z.array(z.string()).optional().describe('Roles to report, e.g. ["AXButton", "AXTextField"]; default any'),
      automation_id: z.string().optional().describe('Exact automation identifier; name is then ignored'),
      max: z.number().int().positive().optional().describe('Most matches to report (default 50)'),
    },
    run: async (client, args) => {
      const request = { ...args };
      if (request.within === undefined && request.hwnd === undefined) {
        const hwnd = await frontWindowOf(client, args.pid);
        if (hwnd !== undefined) request.hwnd = hwnd;
      }
      return json(await client.request('find', request));
    },
  },
  {
    name: 'act_on_found_element',
    description:
      'Acts on found element number "h" (from the latest find_elements of the same pid): press, check, uncheck or focus. ' + OBSERVE_FIRST + ' Errors: stale_element, not_allowed, invalid_input.',
    inputSchema: {
      pid,
      h: z.number().int().describe('The element\'s "h" from the latest find_elements'),
      action: z.enum(['press', 'check', 'uncheck', 'focus']),
    },
    run: async (client, args) => json(await client.request('act', { h: args.h, pid: args.pid, action: args.action })),
  },
  {
    name: 'set_found_element_value',
    description:
      'Replaces the value of found element number "h" (a text field, from the latest find_elements of the same pid). ok false with unsupported when the element takes no value. ' +
      OBSERVE_FIRST + ' Errors: stale_element, not_allowed, secure_field (password fields are never written).',
    inputSchema: { pid, h: z.number().int().describe('The element\'s "h" from the latest find_elements'), text: z.string() },
    run: async (client, args) => json(await client.request('set_value', { h: args.h, pid: args.pid, text: args.text })),
  },
  {
    name: 'click',
    description: 'Clicks at a screen point (boxes of observe_app and find_elements are in the same points).',
    inputSchema: {
      ...point,
      button: z.enum(['left', 'right']).optional(),
      count: z.number().int().min(1).max(3).optional().describe('2 for a double click, 3 for a triple click'),
      mods,
    },
    run: async (client, args) => json(await client.request('click', args)),
  },
  {
    name: 'type_text',
    description: 'Types text as the keyboard would (line feeds as Return, tabs as Tab); with pid, into that application (it comes to the front).',
    inputSchema: { text: z.string(), pid: pid.optional() },
    run: async (client, args) => json(await client.request('type', args)),
  },
  {
    name: 'press_key',
    description: 'Presses one key, with modifiers held, e.g. key "s" with mods ["ctrl"]; shifted characters are key plus "shift". With pid, into that application.',
    inputSchema: { key: z.enum([...KEY_NAMES]), mods, pid: pid.optional() },
    run: async (client, args) => json(await client.request('key', args)),
  },
  {
    name: 'scroll',
    description: 'Scrolls at a screen point by dy lines vertically and dx lines horizontally (negative dy scrolls down on most desktops).',
    inputSchema: { ...point, dy: z.number().int().optional(), dx: z.number().int().optional() },
    run: async (client, args) => json(await client.request('scroll', args)),
  },
  {
    name: 'capture_display',
    description:
      'Captures a display (default the main one) as a PNG image, showing only the windows of the applications in include (bundle ids; default every running application), ' +
      'with the recognised text lines (ocr, default true): each with its text, confidence and box as fractions of the image [x, y, width, height], top-left origin.',
    inputSchema: {
      display_id: z.number().int().nonnegative().optional().describe('"id" from list_displays'),
      include: z.array(z.string()).optional().describe('Bundle ids of the applications to show'),
      width: z.number().int().positive().optional().describe('Image width in pixels (default the display\'s width in points)'),
      height: z.number().int().positive().optional().describe('Image height in pixels'),
      ocr: z.boolean().optional().describe('Recognise the text (default true)'),
      menu_bar: z.boolean().optional().describe('Keep the menu bar strip, masked but for the front application\'s menus'),
    },
    run: capture,
  },
];

module.exports = { TOOLS };
