#pragma once
// What the platform's key codes, modifier flags and typed characters are on
// an X keyboard, as X keysyms. Pure tables; no X connection.
//
// Key codes are the platform's virtual key codes of the US (ANSI) layout;
// each maps to the keysym of the key in the same place on a PC keyboard:
//
//   letters, digits, punctuation  the unshifted keysym ("a", "1", "minus"...)
//   36 Return, 48 Tab, 49 space, 51 BackSpace, 53 Escape, 117 Delete
//   123..126 Left, Right, Down, Up; 115 Home, 119 End, 116 Prior, 121 Next
//   function keys F1..F20, keypad keys KP_*, 114 (Help) Insert
//   55 Super_L (Command), 56/60 Shift_L/R, 58/61 Alt_L/R (Option),
//   59/62 Control_L/R, 57 Caps_Lock; 72/73/74 the volume keys
//
// Codes with no counterpart (10 section, 63 fn, 102/104 Eisu/Kana...) have no
// keysym. Modifier flags become modifier keys: control 0x40000 Control_L,
// option 0x80000 Alt_L, shift 0x20000 Shift_L, command 0x100000 Super_L
// (the key in the Command key's place); other flag bits are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace handrel::linux_desktop {

using KeySymbol = uint32_t;  // an X keysym

// The keysym of a platform key code; absent when the code has none.
std::optional<KeySymbol> keySymbolOfKeyCode(uint16_t keyCode);

// The modifier keysyms of a flag mask, in pressing order (control, option,
// shift, command).
std::vector<KeySymbol> modifierSymbolsOfFlags(uint64_t flags);

// The keysym that types a code point: Latin-1 characters their own value,
// every other printable character 0x01000000 + code point; CR and LF Return,
// tab Tab, backspace BackSpace, escape Escape, DEL Delete. Absent for the
// other control characters and for lone surrogates.
std::optional<KeySymbol> keySymbolOfCodePoint(char32_t codePoint);

// The code points of a UTF-16 text; a lone surrogate stays as its own value.
std::u32string codePointsOfUtf16(std::u16string_view text);

}  // namespace handrel::linux_desktop
