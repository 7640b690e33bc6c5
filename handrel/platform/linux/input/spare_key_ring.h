#pragma once
// Which typed characters sit on which spare keys: the bookkeeping of the
// keymap changes that let any character be typed. Pure; the X side applies
// the changes it plans (x_keyboard.h).
//
// Spare keycodes are the keyboard's keycodes with no symbols. Each gives two
// places for characters: its plain level and its shifted level (typed with
// shift held), plain levels being used first. A character without a key of
// its own is put on a free place; it stays there (a cache) until its place
// is needed for another character. Each change maps up to `kMaxPerChange`
// characters at once, the one needed now and those coming next, since every
// change costs every X client (the window manager most) a keymap reload. A
// place is reused for another character only when its key is not held down,
// least recently used first, and not before `settleSeconds()` after its last
// press, so that applications have read the key event before the keymap
// under it changes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/input/key_symbols.h"

namespace handrel::linux_desktop {

inline constexpr size_t kMaxPerChange = 32;

// A place on a spare key: its keycode and level (0 plain, 1 shifted).
struct SparePlace {
  uint8_t keycode = 0;
  int level = 0;
  bool operator==(const SparePlace&) const = default;
};

// One character put on one place by a change.
struct SpareAssignment {
  SparePlace place;
  KeySymbol symbol = 0;
  bool operator==(const SpareAssignment&) const = default;
};

// What a spare key holds on its two levels.
struct SpareKeyContent {
  uint8_t keycode = 0;
  std::array<std::optional<KeySymbol>, 2> levels;
  bool operator==(const SpareKeyContent&) const = default;
};

class SpareKeyRing {
 public:
  // Seconds a place rests after its last press before it is reused.
  static constexpr double settleSeconds() { return 0.05; }

  // Starts over with these spare keycodes, nothing mapped.
  void reset(const std::vector<uint8_t>& spareKeycodes);

  // The place that holds the symbol now; absent when it is not mapped.
  std::optional<SparePlace> placeOf(KeySymbol symbol) const;

  // Plans one change for `wanted`, the symbols needed now and next in order
  // of need: those not mapped yet, up to kMaxPerChange and to the places
  // that may be reused, each on a free place or on the least recently used
  // one whose key is not held. Empty when every wanted symbol is mapped or
  // no place can take the first unmapped one.
  std::vector<SpareAssignment> plan(const std::vector<KeySymbol>& wanted) const;
  // The keys a plan touches with both their levels as they will be.
  std::vector<SpareKeyContent> contentAfter(const std::vector<SpareAssignment>& assignments) const;
  // The latest press (in `now` units) of the places a plan reuses; absent
  // when it uses only free places.
  std::optional<double> lastPressAmong(const std::vector<SpareAssignment>& assignments) const;
  // Records a change as made.
  void commit(const std::vector<SpareAssignment>& assignments, double now);

  // A place pressed (held until released) or released at `now`.
  void pressed(SparePlace place, double now);
  void released(SparePlace place);

  // The keycodes holding a symbol, and whether any place is held down.
  std::vector<uint8_t> mappedKeycodes() const;
  bool anyHeld() const;
  size_t capacity() const { return slots_.size(); }

 private:
  struct Slot {
    SparePlace place;
    std::optional<KeySymbol> symbol;
    double lastUse = -1e300;  // press or mapping time
    double lastPress = -1e300;
    bool held = false;
  };
  Slot* slot(SparePlace place);
  std::vector<Slot> slots_;  // plain levels first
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

}  // namespace handrel::linux_desktop
