/*
 * Keeps a local copy of the server's core keyboard map and, beside it, an index from keysym to the
 * key that types it. Edits go read, modify, write: put and clear fetch the map anew, change the
 * copy, send one request for the whole keycode range and rebuild the index. The set own_ ties the
 * parts together: put adds the keycodes it fills, index leaves them out of strokes_, and
 * spareKeycodes offers them again although they carry symbols.
 */
#include "platform/linux/input/x_keyboard.h"

#include <algorithm>

#include "platform/platform_error.h"

namespace handrel::linux_desktop {
namespace {

// Key actions too: changing the width of a key resizes its actions.
constexpr unsigned kMapParts = XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask | XkbModifierMapMask;

// Marks the key symbols of keycodes first..last as changed.
void markSymbols(XkbMapChangesRec& changes, uint8_t first, uint8_t last) {
  changes.changed |= XkbKeySymsMask;
  changes.first_key_sym = first;
  // Both ends are included: first 200 and last 203 give a count of 4. Keycodes in between that
  // were not asked for are sent too, with the symbols of the copy, which is why put and clear
  // refresh it first.
  changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
}

// Whether shift alone selects the second level of a key type.
bool shiftGivesSecondLevel(const XkbKeyTypeRec& type) {
  for (int i = 0; i < type.map_count; ++i) {
    const XkbKTMapEntryRec& entry = type.map[i];
    // Levels count from 0, so 1 is the second. The mask must be exactly Shift, since a Stroke can
    // ask for no other modifier.
    if (entry.active && entry.mods.mask == ShiftMask && entry.level == 1) return true;
  }
  return false;
}

}  // namespace

XKeyboard::XKeyboard(Display* display) : display_(display) {
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display_, &opcode, &event, &error, &major, &minor))
    throw platform::PlatformError("the X server has no keyboard extension");
  refresh();
}

XKeyboard::~XKeyboard() {
  if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
}

void XKeyboard::refresh() {
  // Fetched before the old map is freed, so a failed read throws with the previous map and index
  // still in place.
  XkbDescPtr fresh = XkbGetMap(display_, kMapParts, XkbUseCoreKbd);
  if (!fresh) throw platform::PlatformError("cannot read the keyboard map");
  if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
  xkb_ = fresh;
  index();
}

void XKeyboard::index() {
  strokes_.clear();
  // Unshifted symbols first, so that a symbol on two keys takes the plain one.
  for (int level = 0; level < 2; ++level) {
    for (int key = xkb_->min_key_code; key <= xkb_->max_key_code; ++key) {
      if (own_.count(static_cast<uint8_t>(key)) || XkbKeyNumGroups(xkb_, key) < 1) continue;
      if (XkbKeyGroupWidth(xkb_, key, 0) <= level) continue;
      if (level == 1 && !shiftGivesSecondLevel(*XkbKeyKeyType(xkb_, key, 0))) continue;
      const KeySymbol symbol = XkbKeySymEntry(xkb_, key, level, 0);
      // emplace keeps the first entry: if key 38 holds a and A, a gets {38, false} and A gets {38,
      // true}, unless an earlier pass or a lower keycode already had the symbol.
      if (symbol != NoSymbol) strokes_.emplace(symbol, Stroke{static_cast<uint8_t>(key), level == 1});
    }
  }
}

std::optional<XKeyboard::Stroke> XKeyboard::keyOf(KeySymbol symbol) const {
  auto found = strokes_.find(symbol);
  if (found == strokes_.end()) return std::nullopt;
  return found->second;
}

std::vector<uint8_t> XKeyboard::spareKeycodes() const {
  std::vector<uint8_t> spare;
  for (int key = xkb_->min_key_code; key <= xkb_->max_key_code; ++key) {
    const auto keycode = static_cast<uint8_t>(key);
    // A key without symbols may still act as a modifier, so the modifier map has to be empty for
    // it as well.
    const bool empty = XkbKeyNumGroups(xkb_, key) == 0 && xkb_->map->modmap[key] == 0;
    if (empty || own_.count(keycode)) spare.push_back(keycode);
  }
  return spare;
}

bool XKeyboard::put(const std::vector<SpareKeyContent>& keys) {
  if (keys.empty()) return false;
  refresh();
  XkbMapChangesRec changes{};
  uint8_t first = keys.front().keycode, last = first;
  for (const SpareKeyContent& key : keys) {
    first = std::min(first, key.keycode);
    last = std::max(last, key.keycode);
    const auto& [plain, shifted] = key.levels;
    int types[XkbNumKbdGroups] = {shifted ? XkbTwoLevelIndex : XkbOneLevelIndex};
    const int groups = plain || shifted ? 1 : 0;
    // Resizing comes before the symbols are written, because it can move the storage that
    // XkbKeySymsPtr points into.
    if (XkbChangeTypesOfKey(xkb_, key.keycode, groups, XkbGroup1Mask, types, &changes) != Success) return false;
    if (groups == 0) {
      own_.erase(key.keycode);
      continue;
    }
    KeySym* symbols = XkbKeySymsPtr(xkb_, key.keycode);
    symbols[0] = plain.value_or(NoSymbol);
    if (shifted) symbols[1] = *shifted;
    own_.insert(key.keycode);
  }
  markSymbols(changes, first, last);
  const bool sent = XkbChangeMap(display_, xkb_, &changes);
  // Waits until the server has handled the change, so that a key pressed after the return finds
  // the new symbols.
  XSync(display_, False);
  index();
  return sent;
}

bool XKeyboard::clear(const std::vector<uint8_t>& keycodes) {
  if (keycodes.empty()) return false;
  refresh();
  XkbMapChangesRec changes{};
  uint8_t first = keycodes.front(), last = first;
  for (uint8_t keycode : keycodes) {
    first = std::min(first, keycode);
    last = std::max(last, keycode);
    own_.erase(keycode);
    int types[XkbNumKbdGroups] = {XkbOneLevelIndex};
    if (XkbChangeTypesOfKey(xkb_, keycode, 0, XkbGroup1Mask, types, &changes) != Success) return false;
  }
  markSymbols(changes, first, last);
  const bool sent = XkbChangeMap(display_, xkb_, &changes);
  XSync(display_, False);
  index();
  return sent;
}

}  // namespace handrel::linux_desktop
