/*
 * Keeps a table of slots, one for each spare keycode and level, and decides which symbol goes into
 * which slot. plan picks slots without changing anything, contentAfter and lastPressAmong describe
 * that plan to the caller, and commit records it once the keymap has changed. pressed and released
 * mark slots as held, which keeps plan from reusing them.
 */
#include "platform/linux/input/spare_key_ring.h"

namespace handrel::linux_desktop {

void SpareKeyRing::reset(const std::vector<uint8_t>& spareKeycodes) {
  slots_.clear();
  // Level is the outer loop so that plain places come before shifted ones, an order plan relies
  // on. Keycodes 8 and 9 give (8,0), (9,0), (8,1), (9,1).
  for (int level : {0, 1}) {
    for (uint8_t keycode : spareKeycodes) {
      Slot s;
      s.place = SparePlace{keycode, level};
      slots_.push_back(s);
    }
  }
}

SpareKeyRing::Slot* SpareKeyRing::slot(SparePlace place) {
  for (Slot& s : slots_)
    if (s.place == place) return &s;
  return nullptr;
}

std::optional<SparePlace> SpareKeyRing::placeOf(KeySymbol symbol) const {
  for (const Slot& s : slots_)
    if (s.symbol == symbol) return s.place;
  return std::nullopt;
}

std::vector<SpareAssignment> SpareKeyRing::plan(const std::vector<KeySymbol>& wanted) const {
  // Reusable slots: free ones first (in order: plain levels first), then the
  // least recently used. A slot whose symbol is wanted stays as it is.
  std::vector<const Slot*> order;
  for (const Slot& s : slots_) {
    if (s.held) continue;
    if (s.symbol && std::find(wanted.begin(), wanted.end(), *s.symbol) != wanted.end()) continue;
    order.push_back(&s);
  }
  // Free slots compare equal, so only a stable sort keeps them in slots_ order, plain levels
  // first.
  std::stable_sort(order.begin(), order.end(), [](const Slot* a, const Slot* b) {
    if (a->symbol.has_value() != b->symbol.has_value()) return !a->symbol.has_value();
    return a->symbol.has_value() && a->lastUse < b->lastUse;
  });
  std::vector<SpareAssignment> assignments;
  size_t next = 0;
  for (KeySymbol symbol : wanted) {
    if (assignments.size() == kMaxPerChange || next == order.size()) break;
    // placeOf sees committed symbols only, so a repeat in wanted would take two places;
    // symbolsToMap builds its list without repeats.
    if (placeOf(symbol)) continue;
    assignments.push_back(SpareAssignment{order[next++]->place, symbol});
  }
  return assignments;
}

std::vector<SpareKeyContent> SpareKeyRing::contentAfter(const std::vector<SpareAssignment>& assignments) const {
  std::vector<SpareKeyContent> keys;
  for (const SpareAssignment& a : assignments) {
    auto key = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.keycode == a.place.keycode; });
    if (key != keys.end()) continue;
    SpareKeyContent content{a.place.keycode, {}};
    // The current symbols go in first and the planned ones over them, so a level the plan does not
    // touch keeps its symbol when the whole key is rewritten.
    for (const Slot& s : slots_)
      if (s.place.keycode == a.place.keycode) content.levels[s.place.level] = s.symbol;
    for (const SpareAssignment& b : assignments)
      if (b.place.keycode == a.place.keycode) content.levels[b.place.level] = b.symbol;
    keys.push_back(content);
  }
  return keys;
}

std::optional<double> SpareKeyRing::lastPressAmong(const std::vector<SpareAssignment>& assignments) const {
  std::optional<double> latest;
  for (const Slot& s : slots_) {
    // A slot that is mapped but was not pressed since the reset yields -1e300, which asks for no
    // wait.
    if (!s.symbol) continue;
    for (const SpareAssignment& a : assignments)
      if (a.place == s.place && (!latest || s.lastPress > *latest)) latest = s.lastPress;
  }
  return latest;
}

void SpareKeyRing::commit(const std::vector<SpareAssignment>& assignments, double now) {
  for (const SpareAssignment& a : assignments) {
    if (Slot* s = slot(a.place)) {
      s->symbol = a.symbol;
      s->lastUse = now;
    }
  }
}

void SpareKeyRing::pressed(SparePlace place, double now) {
  if (Slot* s = slot(place)) {
    s->held = true;
    s->lastUse = s->lastPress = now;
  }
}

void SpareKeyRing::released(SparePlace place) {
  if (Slot* s = slot(place)) s->held = false;
}

std::vector<uint8_t> SpareKeyRing::mappedKeycodes() const {
  std::vector<uint8_t> keycodes;
  for (const Slot& s : slots_)
    if (s.symbol && std::find(keycodes.begin(), keycodes.end(), s.place.keycode) == keycodes.end())
      keycodes.push_back(s.place.keycode);
  return keycodes;
}

bool SpareKeyRing::anyHeld() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.held; });
}

}  // namespace handrel::linux_desktop
