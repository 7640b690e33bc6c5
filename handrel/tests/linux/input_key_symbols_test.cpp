// The X side of the key table, the modifier keys, typed characters, mouse
// and wheel actions, and the raw input kinds behind idle times.

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/linux/input/idle_times.h"
#include "platform/linux/input/key_symbols.h"
#include "platform/linux/input/pointer_actions.h"

namespace handrel::linux_desktop {
namespace {

namespace type = platform::event_type;
using platform::MouseButton;
using platform::ScrollUnit;

// Works without a second table because the keysym of a printable ASCII character equals its
// character code.
TEST(KeySymbols, TheCharacterKeysOfTheUsLayoutTypeTheirUnshiftedCharacter) {
  // Key codes 0 to 50 in order, as printed on a US keyboard (0 where the key
  // types no character).
  using namespace std::string_view_literals;
  // The index is the key code. The sv suffix keeps the full length; a plain pointer would end at
  // the first zero, index 10.
  const std::u32string_view layout = U"asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.\0\0`"sv;
  for (uint16_t code = 0; code < layout.size(); ++code) {
    // Skipped, not expected to be empty: 36, 48 and 49 are Return, Tab and space in the next test,
    // and 10 is checked for having no key in the one after.
    if (layout[code] == 0) continue;
    EXPECT_EQ(keySymbolOfKeyCode(code), std::optional<KeySymbol>(layout[code])) << code;
  }
}

TEST(KeySymbols, NamedAndFunctionKeys) {
  // These codes follow no order (F1 is 122, F5 is 96), so each is spelled out.
  const std::pair<uint16_t, KeySymbol> cases[] = {
      {36, XK_Return}, {48, XK_Tab}, {49, XK_space}, {51, XK_BackSpace}, {53, XK_Escape}, {117, XK_Delete},
      {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up}, {115, XK_Home}, {119, XK_End},
      {116, XK_Prior}, {121, XK_Next},
      {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6}, {98, XK_F7},
      {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12},
  };
  for (const auto& [code, symbol] : cases) EXPECT_EQ(keySymbolOfKeyCode(code), symbol) << code;
}

// Left and right modifiers stay distinct, as 59 and 62 show for Control. Codes without a key give
// nullopt, up to 0xffff, the largest value the parameter type holds.
TEST(KeySymbols, ModifierAndKeypadCodesAndCodesWithoutAKey) {
  const std::pair<uint16_t, std::optional<KeySymbol>> cases[] = {
      {55, XK_Super_L}, {56, XK_Shift_L}, {58, XK_Alt_L}, {59, XK_Control_L}, {62, XK_Control_R},
      {82, XK_KP_0}, {92, XK_KP_9}, {76, XK_KP_Enter}, {114, XK_Insert}, {90, XK_F20},
      {72, XF86XK_AudioRaiseVolume}, {10, std::nullopt}, {63, std::nullopt}, {127, std::nullopt},
      {0xffff, std::nullopt},
  };
  for (const auto& [code, symbol] : cases) EXPECT_EQ(keySymbolOfKeyCode(code), symbol) << code;
}

// The order of the result is fixed, Control, Alt, Shift, Super, however the flags are combined,
// and the vector comparison checks it.
TEST(KeySymbols, FlagsBecomeModifierKeysInPressingOrder) {
  EXPECT_TRUE(modifierSymbolsOfFlags(0).empty());
  EXPECT_EQ(modifierSymbolsOfFlags(0x100000 | 0x20000 | 0x80000 | 0x40000),
            (std::vector<KeySymbol>{XK_Control_L, XK_Alt_L, XK_Shift_L, XK_Super_L}));
  // Of these three bits just 0x100000 stands for a key to hold down; the others are dropped
  // without an entry.
  EXPECT_EQ(modifierSymbolsOfFlags(0x100000 | 0x10000 | 0x800000),
            (std::vector<KeySymbol>{XK_Super_L}));
}

// Printable Latin-1 characters are their own keysyms (0xe9 is XK_eacute); beyond them the keysym
// is 0x1000000 plus the code point, so 0xd55c gives 0x100d55c. Control characters with a key of
// their own give that key, and both line ends give Return. Other controls, lone surrogates and
// values above 0x10ffff give nothing.
TEST(KeySymbols, CharactersTypeAsLatin1OrUnicodeKeysyms) {
  const std::pair<char32_t, std::optional<KeySymbol>> cases[] = {
      {U'a', XK_a}, {U'Z', XK_Z}, {U'~', XK_asciitilde}, {U' ', XK_space}, {0xe9, XK_eacute},
      {0xa0, XK_nobreakspace}, {0xd55c, 0x100d55c}, {0x1f600, 0x101f600}, {0x301, 0x1000301},
      {0x200d, 0x100200d}, {0x10ffff, 0x110ffff},
      {U'\r', XK_Return}, {U'\n', XK_Return}, {U'\t', XK_Tab}, {U'\b', XK_BackSpace}, {0x1b, XK_Escape},
      {0x7f, XK_Delete}, {0x00, std::nullopt}, {0x07, std::nullopt}, {0x85, std::nullopt},
      {0xd83d, std::nullopt}, {0x110000, std::nullopt},
  };
  for (const auto& [c, symbol] : cases) EXPECT_EQ(keySymbolOfCodePoint(c), symbol) << std::hex << static_cast<uint32_t>(c);
}

// A high and a low half become one code point, as with the emoji. A half without its partner
// passes through unchanged and is turned away later, when keySymbolOfCodePoint finds no keysym for
// it.
TEST(KeySymbols, CodePointsJoinSurrogatePairsAndKeepLoneHalves) {
  EXPECT_EQ(codePointsOfUtf16(u"a한😀"), U"a한😀");
  EXPECT_EQ(codePointsOfUtf16(std::u16string{u'x', 0xd83d}), (std::u32string{U'x', 0xd83d}));
  EXPECT_EQ(codePointsOfUtf16(std::u16string{0xde00, u'y'}), (std::u32string{0xde00, U'y'}));
  EXPECT_EQ(codePointsOfUtf16(u""), U"");
}

// The event type decides first: LeftMouseDown presses button 1 even when the button argument says
// Right. The argument counts for the Other presses and releases, where Center is X button 2 and
// Right is 3.
TEST(PointerActions, MouseEventTypesMoveOrPressOrReleaseButtons) {
  using K = PointerAction::Kind;
  const std::tuple<int, MouseButton, PointerAction> cases[] = {
      {type::MouseMoved, MouseButton::Left, {K::Move}},
      {type::LeftMouseDragged, MouseButton::Left, {K::Move}},
      {type::OtherMouseDragged, MouseButton::Center, {K::Move}},
      {type::LeftMouseDown, MouseButton::Right, {K::Press, 1}},
      {type::LeftMouseUp, MouseButton::Left, {K::Release, 1}},
      {type::RightMouseDown, MouseButton::Right, {K::Press, 3}},
      {type::RightMouseUp, MouseButton::Left, {K::Release, 3}},
      {type::OtherMouseDown, MouseButton::Center, {K::Press, 2}},
      {type::OtherMouseUp, MouseButton::Right, {K::Release, 3}},
      {type::KeyDown, MouseButton::Left, {K::Ignore}},
      {type::ScrollWheel, MouseButton::Left, {K::Ignore}},
      {99, MouseButton::Left, {K::Ignore}},
  };
  for (const auto& [eventType, button, action] : cases) EXPECT_EQ(pointerActionOf(eventType, button), action) << eventType;
}

// X has no scroll distance, just clicks of buttons 4 (up), 5 (down), 6 (left) and 7 (right).
// Vertical presses come before horizontal ones, and a zero distance adds no entry.
TEST(PointerActions, WheelsArePressesOfTheirButtonsPerLine) {
  // The lowest 32-bit value has no positive counterpart in 32 bits, so its size must not be taken
  // by plain negation; it ends at the cap like other huge distances. Pixels are scaled down, but a
  // small distance still counts: 24 gives two presses, -3 gives one.
  const std::tuple<ScrollUnit, int32_t, int32_t, std::vector<WheelPresses>> cases[] = {
      {ScrollUnit::Line, 0, 0, {}},
      {ScrollUnit::Line, 3, 0, {{4, 3}}},
      {ScrollUnit::Line, -2, 5, {{5, 2}, {6, 5}}},
      {ScrollUnit::Line, 0, -1, {{7, 1}}},
      {ScrollUnit::Line, -2147483647 - 1, 0, {{5, kMaxWheelPresses}}},
      {ScrollUnit::Pixel, 24, -3, {{4, 2}, {7, 1}}},
      {ScrollUnit::Pixel, -15, 0, {{5, 2}}},
      {ScrollUnit::Pixel, 2147483647, 0, {{4, kMaxWheelPresses}}},
  };
  for (const auto& [unit, dy, dx, presses] : cases)
    EXPECT_EQ(wheelPressesOf(unit, dy, dx), presses) << dy << " " << dx;
}

TEST(IdleTimes, RawEventsCountAsTheirPlatformTypes) {
  EXPECT_EQ(eventTypeOfRawKey(true, false), type::KeyDown);
  EXPECT_EQ(eventTypeOfRawKey(false, false), type::KeyUp);
  // The second argument marks a modifier key, whose press and release both count as a change of
  // flags.
  EXPECT_EQ(eventTypeOfRawKey(true, true), type::FlagsChanged);
  EXPECT_EQ(eventTypeOfRawKey(false, true), type::FlagsChanged);
  // A wheel click arrives as a press and a release. The press counts as scrolling and the release
  // as nothing, so one click is one event.
  const std::tuple<bool, unsigned, std::optional<int>> buttons[] = {
      {true, 1, type::LeftMouseDown}, {false, 1, type::LeftMouseUp}, {true, 3, type::RightMouseDown},
      {false, 3, type::RightMouseUp}, {true, 2, type::OtherMouseDown}, {false, 9, type::OtherMouseUp},
      {true, 4, type::ScrollWheel}, {true, 7, type::ScrollWheel}, {false, 5, std::nullopt},
  };
  for (const auto& [press, button, eventType] : buttons) EXPECT_EQ(eventTypeOfRawButton(press, button), eventType);
  // The argument is a mask of held buttons in which bit n - 1 is button n: 4 is button 3, the
  // right one, and 1u << 8 is button 9.
  EXPECT_EQ(eventTypeOfRawMotion(0), type::MouseMoved);
  EXPECT_EQ(eventTypeOfRawMotion(1), type::LeftMouseDragged);
  EXPECT_EQ(eventTypeOfRawMotion(4), type::RightMouseDragged);
  EXPECT_EQ(eventTypeOfRawMotion(2), type::OtherMouseDragged);
  EXPECT_EQ(eventTypeOfRawMotion(1u << 8), type::OtherMouseDragged);
}

TEST(IdleTimes, UnseenTypesAgeFromTheIdleTimeAtTheStart) {
  // Times are plain numbers passed in, so the test never waits. An idle time of 30 at 100 puts the
  // last input at 70, and a type not yet recorded has age 105 - 70 = 35 at 105. Recording one type
  // leaves the others on that baseline, and so do type numbers outside the range.
  LastEventTimes times(/*start=*/100, /*idleAtStart=*/30);
  EXPECT_DOUBLE_EQ(times.secondsSince(type::KeyDown, 100), 30);
  EXPECT_DOUBLE_EQ(times.secondsSince(type::KeyDown, 105), 35);
  times.record(type::KeyDown, 102);
  EXPECT_DOUBLE_EQ(times.secondsSince(type::KeyDown, 105), 3);
  EXPECT_DOUBLE_EQ(times.secondsSince(type::KeyUp, 105), 35);
  times.record(type::KeyDown, 104.5);
  EXPECT_DOUBLE_EQ(times.secondsSince(type::KeyDown, 105), 0.5);
  times.record(999, 105);  // out of range: ignored
  EXPECT_DOUBLE_EQ(times.secondsSince(999, 105), 35);
  EXPECT_DOUBLE_EQ(times.secondsSince(-1, 105), 35);
}

}  // namespace
}  // namespace handrel::linux_desktop
