#include "platform/linux/kde/wayland/keyboard_map.h"

#include <X11/keysym.h>

#include <bit>
#include <tuple>
#include <utility>

namespace handrel::linux_desktop {
namespace {

// evdev codes are XKB keycodes less 8.
constexpr uint32_t kEvdevOffset = 8;
constexpr uint32_t kLargestX11Keycode = 255;

struct ContextFree {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapFree {
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
using Context = std::unique_ptr<xkb_context, ContextFree>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapFree>;

Context newContext() { return Context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)); }

}  // namespace

std::unique_ptr<KeyboardMap> KeyboardMap::fromText(const std::string& text, uint32_t layout) {
  Context context = newContext();
  if (!context) return nullptr;
  Keymap keymap(xkb_keymap_new_from_buffer(context.get(), text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                           XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return nullptr;
  return std::unique_ptr<KeyboardMap>(new KeyboardMap(keymap.get(), layout));
}

std::unique_ptr<KeyboardMap> KeyboardMap::fromDefaults() {
  Context context = newContext();
  if (!context) return nullptr;
  Keymap keymap(xkb_keymap_new_from_names(context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return nullptr;
  return std::unique_ptr<KeyboardMap>(new KeyboardMap(keymap.get(), 0));
}

std::unique_ptr<KeyboardMap> KeyboardMap::fromLayout(const std::string& layout) {
  Context context = newContext();
  if (!context) return nullptr;
  const xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
  Keymap keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return nullptr;
  return std::unique_ptr<KeyboardMap>(new KeyboardMap(keymap.get(), 0));
}

KeyboardMap::KeyboardMap(xkb_keymap* keymap, uint32_t layout) : layouts_(xkb_keymap_num_layouts(keymap)) {
  if (layout >= layouts_) layout = 0;
  const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
  const xkb_mod_index_t levelThreeIndex = xkb_keymap_mod_get_index(keymap, "Mod5");
  const xkb_mod_mask_t shiftMask = shiftIndex == XKB_MOD_INVALID ? 0 : (1u << shiftIndex);
  const xkb_mod_mask_t levelThreeMask = levelThreeIndex == XKB_MOD_INVALID ? 0 : (1u << levelThreeIndex);
  const xkb_mod_mask_t usable = shiftMask | levelThreeMask;
  // The best key so far of each keysym: one X11 clients can receive too
  // (Xwayland carries keycodes up to 255 only), then the fewest modifiers,
  // then the lowest code.
  std::unordered_map<KeySymbol, std::tuple<bool, int, uint32_t>> rank;
  const xkb_keycode_t first = xkb_keymap_min_keycode(keymap), last = xkb_keymap_max_keycode(keymap);
  for (xkb_keycode_t key = first; key <= last; ++key) {
    if (key < kEvdevOffset) continue;
    const xkb_layout_index_t keyLayouts = xkb_keymap_num_layouts_for_key(keymap, key);
    if (keyLayouts == 0) continue;
    const xkb_layout_index_t keyLayout = layout < keyLayouts ? layout : 0;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, keyLayout);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
      const xkb_keysym_t* syms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(keymap, key, keyLayout, level, &syms) != 1) continue;
      xkb_mod_mask_t masks[16];
      const size_t count = xkb_keymap_key_get_mods_for_level(keymap, key, keyLayout, level, masks, 16);
      std::optional<xkb_mod_mask_t> best;
      for (size_t i = 0; i < count; ++i) {
        if (masks[i] & ~usable) continue;
        if (!best || std::popcount(masks[i]) < std::popcount(*best)) best = masks[i];
      }
      if (!best) continue;
      const KeySymbol symbol = syms[0];
      const std::tuple<bool, int, uint32_t> place{key > kLargestX11Keycode, std::popcount(*best), key};
      auto known = rank.find(symbol);
      if (known != rank.end() && known->second <= place) continue;
      rank[symbol] = place;
      strokes_[symbol] = MappedKey{key - kEvdevOffset, (*best & shiftMask) != 0, (*best & levelThreeMask) != 0};
    }
  }
  if (auto stroke = strokeOf(XK_Shift_L); stroke && !stroke->shift && !stroke->levelThree) shift_ = stroke->evdevCode;
  if (auto stroke = strokeOf(XK_ISO_Level3_Shift); stroke && !stroke->shift && !stroke->levelThree)
    levelThree_ = stroke->evdevCode;
  // A stroke is only usable with the modifier keys it needs.
  for (auto it = strokes_.begin(); it != strokes_.end();) {
    const bool missing = (it->second.shift && !shift_) || (it->second.levelThree && !levelThree_);
    it = missing ? strokes_.erase(it) : std::next(it);
  }
}

std::optional<MappedKey> KeyboardMap::strokeOf(KeySymbol symbol) const {
  auto it = strokes_.find(symbol);
  if (it == strokes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace handrel::linux_desktop
