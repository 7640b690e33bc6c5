#pragma once
// The session's keyboard map as fake input needs it: which physical key
// (an evdev code, what org_kde_kwin_fake_input.keyboard_key takes), with
// which modifier keys held, types a keysym in one layout of the map.
//
// Keysyms are X keysyms (key_symbols.h); libxkbcommon numbers them the same
// way. A keysym is typed by the key of the map that has it on the level
// reachable with the fewest of Shift and the third-level key (AltGr), the
// lowest keycode first, keys within X11's keycodes (which Xwayland's
// clients receive too) before the others; levels that need other modifiers
// are not used. Keys that
// type nothing but a modifier are found the same way (Shift_L on its key).
//
// Pure: built from a keymap's text (what the compositor sends) or from
// libxkbcommon's defaults; no connection.

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/linux/input/key_symbols.h"

namespace handrel::linux_desktop {

struct MappedKey {
  uint32_t evdevCode = 0;
  bool shift = false;
  bool levelThree = false;  // the third-level key (AltGr) held
  bool operator==(const MappedKey&) const = default;
};

class KeyboardMap {
 public:
  // The map of a keymap text (XKB_KEYMAP_FORMAT_TEXT_V1), for layout
  // `layout` (another index falls back to the first layout); null when it
  // does not compile.
  static std::unique_ptr<KeyboardMap> fromText(const std::string& keymap, uint32_t layout = 0);
  // libxkbcommon's default map (the rules, model and layout of the
  // XKB_DEFAULT_* variables, else evdev/pc105/us); null when the keyboard
  // data is missing.
  static std::unique_ptr<KeyboardMap> fromDefaults();
  // The map of a layout name (as "us" or "de"), for tests; null when unknown.
  static std::unique_ptr<KeyboardMap> fromLayout(const std::string& layout);

  // The key that types a keysym; absent when the layout has none.
  std::optional<MappedKey> strokeOf(KeySymbol symbol) const;
  // The key of Shift_L and of the third-level key (ISO_Level3_Shift), when
  // the map has them.
  std::optional<uint32_t> shiftKey() const { return shift_; }
  std::optional<uint32_t> levelThreeKey() const { return levelThree_; }
  // The layouts the map holds.
  uint32_t layoutCount() const { return layouts_; }

 private:
  KeyboardMap(xkb_keymap* keymap, uint32_t layout);

  std::unordered_map<KeySymbol, MappedKey> strokes_;
  std::optional<uint32_t> shift_, levelThree_;
  uint32_t layouts_ = 0;
};

}  // namespace handrel::linux_desktop
