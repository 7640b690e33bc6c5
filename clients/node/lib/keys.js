'use strict';
// The key names the helper's "key" command knows (exact, lower case), and
// the modifier names it reads from "mods".

const KEY_NAMES = Object.freeze([
  'return', 'enter', 'tab', 'space', 'delete', 'backspace', 'escape', 'forwarddelete',
  'left', 'right', 'down', 'up', 'home', 'end', 'pageup', 'pagedown',
  ...'abcdefghijklmnopqrstuvwxyz0123456789'.split(''),
  '=', '-', ']', '[', "'", ';', '\\', ',', '/', '.', '`',
  'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7', 'f8', 'f9', 'f10', 'f11', 'f12',
]);

const MODIFIER_NAMES = Object.freeze(['cmd', 'ctrl', 'option', 'shift']);

module.exports = { KEY_NAMES, MODIFIER_NAMES };
