// Types of the handrel client: every command's arguments and reply, the
// error codes, and the client itself.
//
// Conventions of the helper: a missing or wrongly typed argument takes its
// default (never an error); texts' lengths and offsets count UTF-16 units;
// coordinates are points in the global display space, origin at the top-left
// corner of the main display, y growing downward; a box is [x, y, width, height].

import { EventEmitter } from 'node:events';
import type { Writable } from 'node:stream';

export type Box = [x: number, y: number, width: number, height: number];

/** Modifier names; other names are ignored. On Linux "cmd" is the Super key. */
export type Modifier = 'cmd' | 'ctrl' | 'option' | 'shift';

/** The key names "key" accepts (exact, lower case); any other name replies ok false. */
export type KeyName =
  | 'return' | 'enter' | 'tab' | 'space' | 'delete' | 'backspace' | 'escape' | 'forwarddelete'
  | 'left' | 'right' | 'down' | 'up' | 'home' | 'end' | 'pageup' | 'pagedown'
  | 'a' | 'b' | 'c' | 'd' | 'e' | 'f' | 'g' | 'h' | 'i' | 'j' | 'k' | 'l' | 'm'
  | 'n' | 'o' | 'p' | 'q' | 'r' | 's' | 't' | 'u' | 'v' | 'w' | 'x' | 'y' | 'z'
  | '0' | '1' | '2' | '3' | '4' | '5' | '6' | '7' | '8' | '9'
  | '=' | '-' | ']' | '[' | "'" | ';' | '\\' | ',' | '/' | '.' | '`'
  | 'f1' | 'f2' | 'f3' | 'f4' | 'f5' | 'f6' | 'f7' | 'f8' | 'f9' | 'f10' | 'f11' | 'f12';

// ---- Records shared by several replies ----

/** A running application. */
export interface AppRecord {
  pid: number;
  /** "" when none; on Linux the desktop-file id ("org.example.App.desktop"). */
  bundle_id: string;
  name: string;
  path: string;
  active: boolean;
  hidden: boolean;
}

/** An installed application. */
export interface InstalledAppRecord {
  bundle_id: string;
  /** The localized display name. */
  name: string;
  /** The bundle's own name; equal to name when it has none. */
  alt_name: string;
  path: string;
}

/** An on-screen window, front to back in "windows". */
export interface WindowRecord {
  /** The window number: "find"'s "hwnd", "focus"'s "window_id". */
  id: number;
  pid: number;
  owner: string;
  title: string;
  /** 0 is the normal application layer. */
  layer: number;
  alpha: number;
  box: Box;
}

export interface DisplayRecord {
  /** The "display_id" of "capture". */
  id: number;
  box: Box;
  main: boolean;
}

/** One element of an observation ("ax"); "i" is its observation number. */
export interface ElementRecord {
  i: number;
  role: string;
  subrole: string;
  title: string;
  desc: string;
  /** The visible part of the element. */
  box: Box;
  /** The value, or the window of it that "max_value" allows; "" when empty. */
  value: string;
  /** Present when value is not empty: the whole value's length. */
  value_len?: number;
  /** Present when value is not empty: where value starts in the whole value. */
  value_start?: number;
  truncated?: true;
  placeholder?: string;
  disabled?: true;
  focused?: true;
  selected?: true;
  /** A menu bar item's position in the menu bar. */
  menu_index?: number;
}

/** One match of a search ("find"); "h" is its search number. */
export interface MatchRecord {
  h: number;
  role: string;
  subrole: string;
  /** The human-readable role name. */
  control: string;
  title: string;
  desc: string;
  automation_id: string;
  pid: number;
  disabled: boolean;
  /** No frame, or an empty one. */
  offscreen: boolean;
  /** A password field: never written, its value never reported. */
  secure: boolean;
  /** The whole frame, [0, 0, 0, 0] when there is none. */
  box: Box;
  /** Absent for a secure field; the first 4000 units of a longer value. */
  value?: string;
  checked?: boolean;
}

/** A line of recognised text; the box is in fractions of the image, top-left origin. */
export interface OcrLine {
  text: string;
  conf: number;
  box: Box;
}

export interface ChainEntry {
  role: string;
  subrole: string;
  title: string;
  desc: string;
}

export interface OkReply {
  ok: boolean;
}

// ---- Commands: arguments and replies ----

/**
 * Every command, by its "cmd": `args` are the keys it reads (all optional on
 * the wire: a missing one takes the default given), `reply` what it answers.
 */
export interface Commands {
  trusted: { args: {}; reply: { ax: boolean; screen: boolean } };
  apps: { args: {}; reply: { apps: AppRecord[] } };
  /** The frontmost application's record; {} when there is none. */
  front: { args: {}; reply: AppRecord | {} };
  /** The application frontmost before the latest activation; 0 before the first. */
  previous_front: { args: {}; reply: { pid: number } };
  installed: { args: {}; reply: { apps: InstalledAppRecord[] } };
  /** A square PNG icon of size 16…256 (default 64), Base64; {} when none. */
  icon: { args: { path?: string; size?: number }; reply: { png: string } | {} };
  displays: { args: {}; reply: { displays: DisplayRecord[] } };
  windows: { args: {}; reply: { windows: WindowRecord[] } };
  /** The topmost window at a point, looking through the window numbers in exclude. */
  window_at: { args: { x?: number; y?: number; exclude?: number[] }; reply: { window: WindowRecord | null } };
  /** ok: the application exists and could be brought to the front. */
  activate: { args: { pid?: number }; reply: OkReply };
  /** Activates a running instance, else starts one; pid 0 when the start did not complete in time. Errors: app_not_found, launch_failed. */
  launch: { args: { bundle_id?: string }; reply: { pid: number } };
  /** index: position in the application's own window list. */
  raise: { args: { pid?: number; index?: number }; reply: OkReply };
  /** The size is set only when both w and h are given. */
  move: { args: { pid?: number; index?: number; x?: number; y?: number; w?: number; h?: number }; reply: OkReply };
  /** button "right" or left (anything else); count 1 to 3. */
  click: { args: { x?: number; y?: number; button?: string; count?: number; mods?: Modifier[] }; reply: { ok: true } };
  drag: { args: { x?: number; y?: number; x2?: number; y2?: number }; reply: { ok: true } };
  move_mouse: { args: { x?: number; y?: number }; reply: { ok: true } };
  /** Types text (line feeds and tabs as keys); with pid, into that application. */
  type: { args: { text?: string; pid?: number }; reply: { ok: true } };
  /** ok false when the key name is unknown (nothing is sent). */
  key: { args: { key?: KeyName | string; pid?: number; mods?: Modifier[] }; reply: OkReply };
  /** dy vertical, dx horizontal, in lines. */
  scroll: { args: { x?: number; y?: number; dy?: number; dx?: number }; reply: { ok: true } };
  cursor: { args: {}; reply: { x: number; y: number } };
  /** Seconds since the last key press, button press or scroll, and other input. */
  idle: { args: {}; reply: { key: number; press: number; move: number } };
  /**
   * Observes an application: its focused window, its other non-standard
   * windows and its menu bar, as numbered elements. With store true (the
   * default) the numbers "i" replace those of the previous observation.
   * max default 300, max_value default 6000.
   */
  ax: {
    args: { pid?: number; max?: number; max_value?: number; store?: boolean };
    reply: { elements: ElementRecord[]; cut: boolean; ms: number; content_hidden?: true };
  };
  /** Reads the value of observed element index in pieces. Error: stale_element. */
  read_text: {
    args: { index?: number; start?: number; length?: number };
    reply: { text: string; start: number; value_len: number };
  };
  /** What lies under a point: the hit element and up to 3 ancestors; {} when nothing. */
  ax_at: { args: { x?: number; y?: number }; reply: { pid: number; chain: ChainEntry[]; menu_index?: number } | {} };
  /** Presses observed element index of pid. Errors: stale_element, not_allowed. */
  press: { args: { index?: number; pid?: number }; reply: { ok: boolean; actions: string[] } };
  /** Where keyboard input would go in pid (the frontmost application when 0). */
  focus: {
    args: { pid?: number };
    reply: {
      pid?: number;
      element_pid?: number;
      role?: string;
      title?: string;
      value_len?: number;
      editable?: boolean;
      secure?: boolean;
      has_sheet?: boolean;
      window?: string;
      window_id?: number;
      document?: string;
      default_buttons?: string[];
    };
  };
  /**
   * Searches in window hwnd of pid, or below found element within; the
   * matches' numbers "h" replace those of the previous search. max default 50;
   * total counts every match. Errors: invalid_input, stale_element, not_allowed.
   */
  find: {
    args: {
      pid?: number;
      hwnd?: number;
      within?: number;
      roles?: string[];
      name?: string;
      exact?: boolean;
      automation_id?: string;
      max?: number;
    };
    reply: { elements: MatchRecord[]; total: number; content_hidden?: true };
  };
  /** Acts on found element h of pid. Errors: stale_element, not_allowed, invalid_input. */
  act: { args: { h?: number; pid?: number; action?: 'press' | 'check' | 'uncheck' | 'focus' }; reply: OkReply };
  /** Replaces the value of found element h of pid. Errors: stale_element, not_allowed, secure_field. */
  set_value: {
    args: { h?: number; pid?: number; text?: string };
    reply: { ok: true; value: string } | { ok: false; unsupported: true; value?: string };
  };
  /**
   * Captures display display_id showing only the windows of the applications
   * in include (bundle ids), into the PNG file out; with ocr, the recognised
   * text too. Errors: timeout, display_not_found, encode_failed, failed.
   */
  capture: {
    args: {
      display_id?: number;
      include?: string[];
      width?: number;
      height?: number;
      out?: string;
      menu_bar?: boolean;
      ocr?: boolean;
    };
    reply: { path: string; w: number; h: number; capture_ms: number; ocr?: OcrLine[] };
  };
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]['args'];
export type CommandReply<C extends CommandName> = Commands[C]['reply'];

// ---- Errors ----

/** Codes of the helper's error replies. */
export type WireErrorCode =
  | 'unknown_command'
  | 'app_not_found'
  | 'launch_failed'
  | 'stale_element'
  | 'not_allowed'
  | 'invalid_input'
  | 'secure_field'
  | 'timeout'
  | 'display_not_found'
  | 'encode_failed'
  | 'failed'
  | 'bad_json';

/** Codes of the client when the helper gave no reply. */
export type ClientErrorCode =
  | 'helper_start_failed'
  | 'helper_exited'
  | 'helper_timeout'
  | 'helper_restart_limit'
  | 'bad_reply'
  | 'client_closed';

export type ErrorCode = WireErrorCode | ClientErrorCode;

export const WIRE_ERROR_CODES: readonly WireErrorCode[];
export const CLIENT_ERROR_CODES: readonly ClientErrorCode[];

export interface HelperExit {
  code: number | null;
  signal: NodeJS.Signals | null;
  /** Set when the program could not be started. */
  error?: Error;
}

export class HandrelError extends Error {
  readonly name: 'HandrelError';
  readonly code: ErrorCode;
  /** The request's command. */
  readonly cmd?: string;
  /** True when the helper answered with this error (message is its own). */
  readonly fromHelper: boolean;
  /** The helper's last standard error output (client errors). */
  readonly stderr?: string;
  /** How the helper ended (helper_exited, helper_start_failed, helper_restart_limit). */
  readonly exit?: HelperExit;
  constructor(code: ErrorCode, message: string, details?: { cmd?: string; fromHelper?: boolean; stderr?: string; exit?: HelperExit });
}

// ---- The client ----

export interface ClientOptions {
  /** Runs handrel-sim over this scene file instead of handrel on the desktop. */
  scene?: string;
  /** The helper program's path (default: HANDREL_BIN_DIR or the repository's build/bin). */
  helper?: string;
  /** Any other program (and its arguments) that speaks the same protocol. */
  command?: string;
  args?: string[];
  env?: NodeJS.ProcessEnv;
  cwd?: string;
  /** Added to each command's own bound (default 5000 ms). */
  marginMs?: number;
  /** The helper's own bound per command in ms, replacing the built-in table's. */
  bounds?: Partial<Record<CommandName, number>>;
  /** At most this many restarts after unexpected ends within restartWindowMs (default 5 in 60 s). */
  maxRestarts?: number;
  restartWindowMs?: number;
  /** Bytes of the helper's standard error kept (default 65536). */
  stderrLimit?: number;
  /** Also gets every byte of the helper's standard error. */
  echoStderr?: Writable;
  /** How long close() lets an idle helper take to exit before killing it (default 2000 ms). */
  closeGraceMs?: number;
}

export interface RequestOptions {
  /** The request's whole bound in ms, replacing the command's bound plus the margin. */
  timeoutMs?: number;
}

export interface HelperEnd {
  pid: number | undefined;
  exit: HelperExit;
  stderr: string;
  /** True when close() ended it. */
  expected: boolean;
}

export class HandrelClient extends EventEmitter {
  constructor(options?: ClientOptions);
  /** The helper program. */
  readonly command: string;
  /** The running helper's pid. */
  readonly pid: number | undefined;
  /** The helper's latest standard error output (bounded). */
  stderrTail(): string;
  /** Sends one request; resolves with its reply (without "id") or rejects with a HandrelError. */
  request<C extends CommandName>(cmd: C, args?: CommandArgs<C>, options?: RequestOptions): Promise<CommandReply<C>>;
  request(cmd: string, args?: Record<string, unknown>, options?: RequestOptions): Promise<Record<string, unknown>>;
  /** Ends the helper after it has answered what it was sent; resolves with how it exited (null: none ran). */
  close(): Promise<{ code: number | null; signal: NodeJS.Signals | null } | null>;
  on(event: 'spawn', listener: (pid: number) => void): this;
  on(event: 'helper-end', listener: (end: HelperEnd) => void): this;
  on(event: string | symbol, listener: (...args: any[]) => void): this;
}

export const CLIENT_DEFAULTS: Readonly<Required<Pick<ClientOptions, 'marginMs' | 'maxRestarts' | 'restartWindowMs' | 'stderrLimit' | 'closeGraceMs'>>>;
/** The helper's own bound per command in ms ("type" depends on its text, "capture" adds text recognition). */
export const COMMAND_BOUNDS_MS: Readonly<Partial<Record<CommandName, number>>>;
export const DEFAULT_MARGIN_MS: number;
/** The helper's own bound for a request in ms (type and capture depend on their arguments). */
export function helperBoundMs(request: { cmd: string; [key: string]: unknown }, overrides?: Partial<Record<string, number>>): number;
/** The folder of handrel and handrel-sim. */
export function helperBinDir(): string;
export function helperCommand(options?: { helper?: string; scene?: string }): { command: string; args: string[] };
