#pragma once
// Which typed characters sit on which spare keycodes: the bookkeeping of the
// keymap changes that let any character be typed. Pure; the X side applies
// the changes it plans (x_keyboard.h).
//
// Spare keycodes are the keyboard's keycodes with no symbols. A character
// without a key of its own is put on one of them; it stays there (a cache)
// until its keycode is needed for another character. Each change maps up to
// `kMaxPerChange` characters at once, the one needed now and those coming
// next. A keycode is reused for another character only when it is not held
// down, least recently used first, and not before `settleSeconds()` after its
// last press, so that applications have read the key event before the
// keymap under it changes.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/input/key_symbols.h"

namespace handrel::x11 {

inline constexpr size_t kMaxPerChange = 16;

// One character put on one keycode by a change.
struct SpareAssignment {
  uint8_t keycode = 0;
  KeySymbol symbol = 0;
  bool operator==(const SpareAssignment&) const = default;
};

class SpareKeyRing {
 public:
  // Seconds a keycode rests after its last press before it is reused.
  static constexpr double settleSeconds() { return 0.05; }

  // Starts over with these spare keycodes, none of them mapped.
  void reset(std::vector<uint8_t> spareKeycodes);

  // The keycode that holds the symbol now; absent when it is not mapped.
  std::optional<uint8_t> keycodeOf(KeySymbol symbol) const;

  // Plans one change for `wanted`, the symbols needed now and next in order
  // of need: those not mapped yet, up to kMaxPerChange and to the keycodes
  // that may be reused, each on a free keycode or on the least recently used
  // one that is not held. Empty when every wanted symbol is mapped or no
  // keycode can take the first unmapped one.
  std::vector<SpareAssignment> plan(const std::vector<KeySymbol>& wanted) const;
  // The latest press (in `now` units) of the keycodes a plan reuses; absent
  // when it uses only free keycodes.
  std::optional<double> lastPressAmong(const std::vector<SpareAssignment>& assignments) const;
  // Records a change as made.
  void commit(const std::vector<SpareAssignment>& assignments, double now);

  // A keycode of the ring pressed (held until released) or released at `now`.
  void pressed(uint8_t keycode, double now);
  void released(uint8_t keycode);

  // The keycodes holding a symbol, and whether any is held down.
  std::vector<uint8_t> mappedKeycodes() const;
  bool anyHeld() const;
  size_t capacity() const { return slots_.size(); }

 private:
  struct Slot {
    uint8_t keycode = 0;
    std::optional<KeySymbol> symbol;
    double lastUse = -1e300;  // press or mapping time
    double lastPress = -1e300;
    bool held = false;
  };
  std::vector<Slot> slots_;
};

// The symbols to plan a change for when the character typed now (`needed`)
// has symbols the keyboard lacks (`hasKey` false): those, then the missing
// ones of `upcoming` (the characters typed next), without repeats, at most
// kMaxPerChange. Empty when `needed` lacks nothing: no change is due yet.
template <typename HasKey>
std::vector<KeySymbol> symbolsToMap(std::u32string_view needed, std::u32string_view upcoming, HasKey hasKey) {
  std::vector<KeySymbol> symbols;
  auto add = [&](std::u32string_view part) {
    for (char32_t c : part) {
      if (symbols.size() == kMaxPerChange) return;
      auto symbol = keySymbolOfCodePoint(c);
      if (!symbol || hasKey(*symbol)) continue;
      if (std::find(symbols.begin(), symbols.end(), *symbol) == symbols.end()) symbols.push_back(*symbol);
    }
  };
  add(needed);
  if (!symbols.empty()) add(upcoming);
  return symbols;
}

}  // namespace handrel::x11
