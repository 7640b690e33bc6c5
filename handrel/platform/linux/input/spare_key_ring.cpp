#include "platform/linux/input/spare_key_ring.h"

#include <algorithm>

namespace handrel::x11 {

void SpareKeyRing::reset(std::vector<uint8_t> spareKeycodes) {
  slots_.clear();
  for (uint8_t keycode : spareKeycodes) {
    Slot slot;
    slot.keycode = keycode;
    slots_.push_back(slot);
  }
}

std::optional<uint8_t> SpareKeyRing::keycodeOf(KeySymbol symbol) const {
  for (const Slot& slot : slots_)
    if (slot.symbol == symbol) return slot.keycode;
  return std::nullopt;
}

std::vector<SpareAssignment> SpareKeyRing::plan(const std::vector<KeySymbol>& wanted) const {
  // Reusable slots: free ones first, then the least recently used.
  std::vector<const Slot*> order;
  for (const Slot& slot : slots_) {
    if (slot.held) continue;
    // A slot whose symbol is wanted stays as it is.
    if (slot.symbol && std::find(wanted.begin(), wanted.end(), *slot.symbol) != wanted.end()) continue;
    order.push_back(&slot);
  }
  std::stable_sort(order.begin(), order.end(), [](const Slot* a, const Slot* b) {
    if (a->symbol.has_value() != b->symbol.has_value()) return !a->symbol.has_value();
    return a->lastUse < b->lastUse;
  });
  std::vector<SpareAssignment> assignments;
  size_t next = 0;
  for (KeySymbol symbol : wanted) {
    if (assignments.size() == kMaxPerChange || next == order.size()) break;
    if (keycodeOf(symbol)) continue;
    assignments.push_back(SpareAssignment{order[next++]->keycode, symbol});
  }
  return assignments;
}

std::optional<double> SpareKeyRing::lastPressAmong(const std::vector<SpareAssignment>& assignments) const {
  std::optional<double> latest;
  for (const Slot& slot : slots_) {
    if (!slot.symbol) continue;
    for (const SpareAssignment& a : assignments)
      if (a.keycode == slot.keycode && (!latest || slot.lastPress > *latest)) latest = slot.lastPress;
  }
  return latest;
}

void SpareKeyRing::commit(const std::vector<SpareAssignment>& assignments, double now) {
  for (const SpareAssignment& a : assignments)
    for (Slot& slot : slots_)
      if (slot.keycode == a.keycode) {
        slot.symbol = a.symbol;
        slot.lastUse = now;
      }
}

void SpareKeyRing::pressed(uint8_t keycode, double now) {
  for (Slot& slot : slots_)
    if (slot.keycode == keycode) {
      slot.held = true;
      slot.lastUse = slot.lastPress = now;
    }
}

void SpareKeyRing::released(uint8_t keycode) {
  for (Slot& slot : slots_)
    if (slot.keycode == keycode) slot.held = false;
}

std::vector<uint8_t> SpareKeyRing::mappedKeycodes() const {
  std::vector<uint8_t> keycodes;
  for (const Slot& slot : slots_)
    if (slot.symbol) keycodes.push_back(slot.keycode);
  return keycodes;
}

bool SpareKeyRing::anyHeld() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.held; });
}

}  // namespace handrel::x11
