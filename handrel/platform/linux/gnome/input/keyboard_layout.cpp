/*
 * Compiles an XKB keymap, from text or from layout names, and searches it backwards, from a symbol
 * to the key and Shift state that type it. Both searches try keys one by one through symbolAt,
 * which answers 0 for levels that need other modifiers. They finish the base level before trying
 * the second, so a plain key wins over a shifted one. Copies of a KeyboardLayout share one
 * compiled keymap.
 */
#include "platform/linux/gnome/input/keyboard_layout.h"

#include <xkbcommon/xkbcommon.h>

#include <array>

namespace handrel::linux_desktop {
namespace {

// XKB key codes are evdev codes plus 8.
constexpr uint32_t kEvdevOffset = 8;

struct ContextFree {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
using Context = std::unique_ptr<xkb_context, ContextFree>;

// Takes over the reference a new keymap comes with; the last copy of the pointer gives it back.
// Null stays null, which both factories turn into an absent layout.
std::shared_ptr<xkb_keymap> owned(xkb_keymap* keymap) {
  if (!keymap) return nullptr;
  return std::shared_ptr<xkb_keymap>(keymap, xkb_keymap_unref);
}

// A context that prints nothing but critical failures: a keymap that does
// not compile is reported by its absence.
Context newContext() {
  Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (context) xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  return context;
}

}  // namespace

std::optional<KeyboardLayout> KeyboardLayout::fromKeymapText(const std::string& text) {
  Context context = newContext();
  if (!context) return std::nullopt;
  auto keymap = owned(xkb_keymap_new_from_buffer(context.get(), text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return std::nullopt;
  return KeyboardLayout(std::move(keymap));
}

std::optional<KeyboardLayout> KeyboardLayout::fromLayoutNames(const std::string& layouts) {
  Context context = newContext();
  if (!context) return std::nullopt;
  xkb_rule_names names{};
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = layouts.c_str();
  auto keymap = owned(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return std::nullopt;
  return KeyboardLayout(std::move(keymap));
}

KeySymbol KeyboardLayout::symbolAt(uint32_t keycode, uint32_t group, uint32_t level) const {
  xkb_keymap* keymap = keymap_.get();
  // A key with fewer groups than the keymap wraps the group into its own
  // range (XKB's default for out-of-range groups).
  const xkb_layout_index_t keyGroups = xkb_keymap_num_layouts_for_key(keymap, keycode);
  // Without this a key that has no groups would divide by zero below.
  if (keyGroups == 0) return 0;
  // A key with one group in a keymap of two: group 1 % 1 = 0.
  group %= keyGroups;
  const xkb_keysym_t* symbols = nullptr;
  // A level with no symbol, or with several at once, cannot type a single one.
  if (xkb_keymap_key_get_syms_by_level(keymap, keycode, group, level, &symbols) != 1) return 0;
  const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
  const xkb_mod_mask_t wanted = level == 0 ? 0 : xkb_mod_mask_t{1} << shiftIndex;
  std::array<xkb_mod_mask_t, 16> masks{};
  const size_t count = xkb_keymap_key_get_mods_for_level(keymap, keycode, group, level, masks.data(), masks.size());
  // Several modifier sets may reach a level, such as Shift or Caps Lock for a capital letter; one
  // equal to the wanted set is enough.
  for (size_t k = 0; k < count; ++k)
    if (masks[k] == wanted) return symbols[0];
  return 0;
}

std::optional<KeyStroke> KeyboardLayout::keyOf(KeySymbol symbol) const {
  xkb_keymap* keymap = keymap_.get();
  const uint32_t groups = xkb_keymap_num_layouts(keymap);
  for (uint32_t level = 0; level < 2; ++level)
    for (uint32_t group = 0; group < groups; ++group)
      for (uint32_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key)
        if (key >= kEvdevOffset && symbolAt(key, group, level) == symbol)
          return KeyStroke{key - kEvdevOffset, level == 1};
  return std::nullopt;
}

// In "us,ru" the digit 1 is on XKB key 10 in both groups, giving code 2; the Latin a is missing
// from the second group, so it is absent.
std::optional<KeyStroke> KeyboardLayout::keyInEveryGroup(KeySymbol symbol) const {
  xkb_keymap* keymap = keymap_.get();
  const uint32_t groups = xkb_keymap_num_layouts(keymap);
  for (uint32_t level = 0; level < 2; ++level)
    for (uint32_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
      if (key < kEvdevOffset) continue;
      // A keymap without groups must match nothing, though the loop below would find no mismatch.
      bool everywhere = groups > 0;
      for (uint32_t group = 0; group < groups && everywhere; ++group)
        everywhere = symbolAt(key, group, level) == symbol;
      if (everywhere) return KeyStroke{key - kEvdevOffset, level == 1};
    }
  return std::nullopt;
}

bool KeyboardLayout::hasCase(KeySymbol symbol) {
  // A digit is its own lower and upper form, so the two are equal.
  return xkb_keysym_to_lower(symbol) != xkb_keysym_to_upper(symbol);
}

}  // namespace handrel::linux_desktop
