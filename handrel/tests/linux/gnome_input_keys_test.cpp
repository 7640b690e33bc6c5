// GNOME input without a desktop: which evdev key types a keysym in an XKB
// keymap (one layout and several), the paste key by the application's
// desktop entry.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <fstream>

#include "platform/linux/gnome/input/keyboard_layout.h"
#include "platform/linux/gnome/input/paste_key.h"

namespace handrel::linux_desktop {
namespace {

KeyboardLayout layout(const std::string& names) {
  auto compiled = KeyboardLayout::fromLayoutNames(names);
  EXPECT_TRUE(compiled) << names;
  return compiled ? *compiled : *KeyboardLayout::fromLayoutNames("us");
}

// The text of a keymap, as a compositor sends it to its clients.
std::string keymapText(const char* layouts) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{"evdev", "pc105", layouts, nullptr, nullptr};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  std::string out = text ? text : "";
  std::free(text);
  if (keymap) xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return out;
}

using Stroke = std::optional<KeyStroke>;

TEST(GnomeKeyboardLayout, KeysOfTheUsLayoutAtTheBaseAndShiftedLevels) {
  const KeyboardLayout us = layout("us");
  const std::pair<KeySymbol, Stroke> cases[] = {
      {XKB_KEY_a, KeyStroke{KEY_A, false}},       {XKB_KEY_A, KeyStroke{KEY_A, true}},
      {XKB_KEY_1, KeyStroke{KEY_1, false}},       {XKB_KEY_exclam, KeyStroke{KEY_1, true}},
      {XKB_KEY_asciitilde, KeyStroke{KEY_GRAVE, true}},
      {XKB_KEY_Return, KeyStroke{KEY_ENTER, false}}, {XKB_KEY_Control_L, KeyStroke{KEY_LEFTCTRL, false}},
      {XKB_KEY_Super_L, KeyStroke{KEY_LEFTMETA, false}}, {XKB_KEY_F5, KeyStroke{KEY_F5, false}},
      // Not on a key of the layout at a plain level.
      {0x0100ac00 /* 가 */, std::nullopt}, {XKB_KEY_udiaeresis, std::nullopt},
  };
  for (const auto& [symbol, stroke] : cases) {
    EXPECT_EQ(us.keyOf(symbol), stroke) << std::hex << symbol;
    EXPECT_EQ(us.keyInEveryGroup(symbol), stroke) << std::hex << symbol;
  }
}

TEST(GnomeKeyboardLayout, TheKeymapTheCompositorSendsReadsLikeTheNamedOne) {
  const auto sent = KeyboardLayout::fromKeymapText(keymapText("de"));
  ASSERT_TRUE(sent);
  // German: Z and Y trade places; @ is on AltGr, which does not count.
  EXPECT_EQ(sent->keyOf(XKB_KEY_z), (KeyStroke{KEY_Y, false}));
  EXPECT_EQ(sent->keyOf(XKB_KEY_udiaeresis), (KeyStroke{KEY_LEFTBRACE, false}));
  EXPECT_EQ(sent->keyOf(XKB_KEY_at), std::nullopt);
  EXPECT_FALSE(KeyboardLayout::fromKeymapText("xkb_keymap { not a keymap"));
}

TEST(GnomeKeyboardLayout, TextNeedsTheSameKeyInEveryGroupWhileKeysTakeTheFirstGroupThatHasThem) {
  const KeyboardLayout usRussian = layout("us,ru");
  // Latin letters are only in the first group: a key press, not text.
  EXPECT_EQ(usRussian.keyOf(XKB_KEY_a), (KeyStroke{KEY_A, false}));
  EXPECT_EQ(usRussian.keyInEveryGroup(XKB_KEY_a), std::nullopt);
  // Cyrillic letters likewise in the second group.
  EXPECT_EQ(usRussian.keyOf(XKB_KEY_Cyrillic_ef), (KeyStroke{KEY_A, false}));
  EXPECT_EQ(usRussian.keyInEveryGroup(XKB_KEY_Cyrillic_ef), std::nullopt);
  // Digits, space and the keys of one group only (repeated for the other)
  // type the same in both.
  EXPECT_EQ(usRussian.keyInEveryGroup(XKB_KEY_1), (KeyStroke{KEY_1, false}));
  EXPECT_EQ(usRussian.keyInEveryGroup(XKB_KEY_space), (KeyStroke{KEY_SPACE, false}));
  EXPECT_EQ(usRussian.keyInEveryGroup(XKB_KEY_Return), (KeyStroke{KEY_ENTER, false}));
  // Shift+2 is @ in one group and " in the other.
  EXPECT_EQ(usRussian.keyInEveryGroup(XKB_KEY_at), std::nullopt);
}

TEST(GnomeKeyboardLayout, CapsLockTurnsOverLettersOnly) {
  for (KeySymbol letter : {KeySymbol{XKB_KEY_a}, KeySymbol{XKB_KEY_Z}, KeySymbol{XKB_KEY_udiaeresis}, KeySymbol{XKB_KEY_Cyrillic_ef}})
    EXPECT_TRUE(KeyboardLayout::hasCase(letter)) << std::hex << letter;
  for (KeySymbol other : {KeySymbol{XKB_KEY_1}, KeySymbol{XKB_KEY_space}, KeySymbol{XKB_KEY_exclam}, KeySymbol{0x0100ac00}})
    EXPECT_FALSE(KeyboardLayout::hasCase(other)) << std::hex << other;
}

TEST(GnomePasteKey, TerminalEmulatorsPasteWithShift) {
  char folder[] = "/tmp/handrel-paste-key-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string base = folder;
  const std::pair<const char*, const char*> entries[] = {
      {"terminal.desktop", "Categories=System;TerminalEmulator;\n"},
      {"editor.desktop", "Categories=Utility;TextEditor;\n"},
      {"plain.desktop", ""},
  };
  for (const auto& [name, categories] : entries)
    std::ofstream(base + "/" + name) << "[Desktop Entry]\nType=Application\nName=N\nExec=n\n" << categories;
  EXPECT_TRUE(pasteNeedsShift(base + "/terminal.desktop"));
  EXPECT_FALSE(pasteNeedsShift(base + "/editor.desktop"));
  EXPECT_FALSE(pasteNeedsShift(base + "/plain.desktop"));
  EXPECT_FALSE(pasteNeedsShift(base + "/missing.desktop"));
  EXPECT_FALSE(pasteNeedsShift(std::nullopt));
  for (const auto& [name, categories] : entries) std::remove((base + "/" + name).c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace handrel::linux_desktop
