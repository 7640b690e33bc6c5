#pragma once
// The X server's keyboard map as the typing side needs it: which key (and
// whether with shift) types a keysym, which keycodes are spare, and changes
// that put symbols on spare keycodes or take them off again, each in one
// request (one keymap change, one notification to every client).

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/linux/input/spare_key_ring.h"

namespace handrel::linux_desktop {

class XKeyboard {
 public:
  // Reads the keyboard map of the display's core keyboard. Throws
  // PlatformError when the server has no keyboard extension.
  explicit XKeyboard(Display* display);
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  // Reads the map again (another client may have changed it).
  void refresh();

  struct Stroke {
    uint8_t keycode = 0;
    bool shift = false;
  };
  // The key of the first group that types the symbol without modifiers, or
  // else with shift; keycodes this object put symbols on are not counted.
  std::optional<Stroke> keyOf(KeySymbol symbol) const;

  // Keycodes with no symbols that no modifier uses, and those this object
  // put symbols on.
  std::vector<uint8_t> spareKeycodes() const;

  // Gives each key the symbols of its two levels (the plain one, and the
  // shifted one when set; a key with neither has no symbols) in one change.
  // False when nothing was asked or the change was not sent.
  bool put(const std::vector<SpareKeyContent>& keys);
  // Takes the symbols off these keycodes in one change. False when nothing
  // was asked or the change was not sent.
  bool clear(const std::vector<uint8_t>& keycodes);

 private:
  void index();

  Display* display_;
  XkbDescPtr xkb_ = nullptr;
  std::unordered_map<KeySymbol, Stroke> strokes_;
  std::set<uint8_t> own_;  // keycodes holding symbols put there by assign
};

}  // namespace handrel::linux_desktop
