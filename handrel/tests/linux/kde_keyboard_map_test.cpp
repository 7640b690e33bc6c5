// The keyboard map fake input types through: which evdev key (and which of
// Shift and the third-level key) types a keysym, on the layouts that move
// letters and symbols about.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "platform/linux/kde/wayland/keyboard_map.h"

namespace handrel::linux_desktop {
namespace {

struct Case {
  const char* layout;
  KeySymbol symbol;
  std::optional<MappedKey> key;
};

TEST(KdeKeyboardMap, FindsTheKeyAndLevelOfEachSymbolInTheLayout) {
  const Case cases[] = {
      {"us", XK_a, MappedKey{KEY_A, false, false}},
      {"us", XK_A, MappedKey{KEY_A, true, false}},
      {"us", XK_exclam, MappedKey{KEY_1, true, false}},
      {"us", XK_1, MappedKey{KEY_1, false, false}},  // the main row's, not the keypad's
      {"us", XK_space, MappedKey{KEY_SPACE, false, false}},
      {"us", XK_Return, MappedKey{KEY_ENTER, false, false}},
      {"us", XK_Insert, MappedKey{KEY_INSERT, false, false}},
      {"us", XK_Control_L, MappedKey{KEY_LEFTCTRL, false, false}},
      {"us", XK_adiaeresis, std::nullopt},                 // not on a US keyboard
      {"us", 0x0100d55c, std::nullopt},                    // 한: on no key at all
      {"de", XK_z, MappedKey{KEY_Y, false, false}},        // German keyboards swap Y and Z
      {"de", XK_adiaeresis, MappedKey{KEY_APOSTROPHE, false, false}},
      {"de", XK_at, MappedKey{KEY_Q, false, true}},        // AltGr+Q
      {"de", XK_EuroSign, MappedKey{KEY_E, false, true}},  // AltGr+E, not a key beyond X11's keycodes
      {"fr", XK_a, MappedKey{KEY_Q, false, false}},
      {"fr", XK_1, MappedKey{KEY_1, true, false}},  // AZERTY digits are shifted
  };
  for (const Case& c : cases) {
    auto map = KeyboardMap::fromLayout(c.layout);
    ASSERT_TRUE(map) << c.layout;
    EXPECT_EQ(map->strokeOf(c.symbol), c.key) << c.layout << " " << std::hex << c.symbol;
  }
}

TEST(KdeKeyboardMap, NamesTheModifierKeysItsStrokesNeed) {
  auto us = KeyboardMap::fromLayout("us");
  ASSERT_TRUE(us);
  EXPECT_EQ(us->shiftKey(), std::optional<uint32_t>(KEY_LEFTSHIFT));
  auto de = KeyboardMap::fromLayout("de");
  ASSERT_TRUE(de);
  auto levelThree = de->levelThreeKey();
  ASSERT_TRUE(levelThree);
  EXPECT_EQ(de->strokeOf(XK_ISO_Level3_Shift), (MappedKey{*levelThree, false, false}));
  EXPECT_FALSE(KeyboardMap::fromLayout("no-such-layout"));
}

TEST(KdeKeyboardMap, ReadsAKeymapTextAsTheCompositorSendsIt) {
  // A compositor sends the text of its compiled keymap: round trip through
  // libxkbcommon's own writer.
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", "us,de", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  ASSERT_TRUE(keymap);
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const std::string keymapText = text;
  free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);

  auto first = KeyboardMap::fromText(keymapText, 0), second = KeyboardMap::fromText(keymapText, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->layoutCount(), 2u);
  EXPECT_EQ(first->strokeOf(XK_z), (MappedKey{KEY_Z, false, false}));
  EXPECT_EQ(second->strokeOf(XK_z), (MappedKey{KEY_Y, false, false}));
  // A layout the keymap lacks falls back to the first.
  EXPECT_EQ(KeyboardMap::fromText(keymapText, 7)->strokeOf(XK_z), (MappedKey{KEY_Z, false, false}));
  EXPECT_FALSE(KeyboardMap::fromText("not a keymap"));
}

}  // namespace
}  // namespace handrel::linux_desktop
