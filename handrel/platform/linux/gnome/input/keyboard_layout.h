#pragma once
// Which key types a keysym in a keyboard map (an XKB keymap, as the
// compositor hands it to its clients), as evdev key codes: the codes the
// remote desktop's keyboard takes. Pure; no connection.
//
// Only the first two levels of a key count, each reached the plain way: the
// base level with no modifier, the second with Shift alone. Symbols only
// reachable otherwise (AltGr levels, dead keys) have no key here.
//
// A keymap may hold several layouts (groups), of which the compositor uses
// one at a time, and which one is not told to a client without a window.
// So there are two lookups:
//   keyOf         the key in the first group that has the symbol, for keys
//                 pressed as keys (shortcuts: toolkits match them in every
//                 group, as they do for a real keyboard);
//   keyInEveryGroup the key that types the symbol whatever the group, for
//                 text: the same key and level give it in every group.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xkb_keymap;

namespace handrel::linux_desktop {

using KeySymbol = uint32_t;  // an X keysym (key_symbols.h)

// One key press: the evdev code of the key, with Shift held or not.
struct KeyStroke {
  uint32_t code = 0;
  bool shift = false;
  bool operator==(const KeyStroke&) const = default;
};

class KeyboardLayout {
 public:
  // The keymap in XKB's text format; absent when it does not compile.
  static std::optional<KeyboardLayout> fromKeymapText(const std::string& text);
  // The keymap of an XKB layout by name ("us", "us,ru", "de"...), from the
  // system's XKB data; absent when it does not compile.
  static std::optional<KeyboardLayout> fromLayoutNames(const std::string& layouts);

  // The key that types `symbol` in the first group that has it, at the base
  // level if any group has it there; absent when no group has it. A key with
  // fewer groups than the keymap counts as having its groups repeated.
  std::optional<KeyStroke> keyOf(KeySymbol symbol) const;
  // The key and level that type `symbol` in every group; absent when there is
  // none.
  std::optional<KeyStroke> keyInEveryGroup(KeySymbol symbol) const;
  // Whether the symbol is a letter whose case Caps Lock turns over.
  static bool hasCase(KeySymbol symbol);

 private:
  explicit KeyboardLayout(std::shared_ptr<xkb_keymap> keymap) : keymap_(std::move(keymap)) {}
  // The symbol at a key's level in a group, when that level is reached the
  // plain way (see above); 0 otherwise.
  KeySymbol symbolAt(uint32_t keycode, uint32_t group, uint32_t level) const;

  std::shared_ptr<xkb_keymap> keymap_;
};

}  // namespace handrel::linux_desktop
