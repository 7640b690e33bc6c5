/*
 * Translates key codes, modifier flags and text into X key symbols. Key codes and flags go through
 * fixed tables, while characters are computed from their code points. Text in UTF-16 is meant to
 * pass through codePointsOfUtf16 first, since keySymbolOfCodePoint takes whole code points and
 * rejects surrogates.
 */
#include "platform/linux/input/key_symbols.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <utility>

namespace handrel::linux_desktop {
namespace {

// Searched from the front, so the order of the entries does not matter as long as each code
// appears once.
constexpr std::pair<uint16_t, KeySymbol> kKeyCodeSymbols[] = {
    // letters
    {0, XK_a}, {1, XK_s}, {2, XK_d}, {3, XK_f}, {4, XK_h}, {5, XK_g}, {6, XK_z}, {7, XK_x},
    {8, XK_c}, {9, XK_v}, {11, XK_b}, {12, XK_q}, {13, XK_w}, {14, XK_e}, {15, XK_r}, {16, XK_y},
    {17, XK_t}, {31, XK_o}, {32, XK_u}, {34, XK_i}, {35, XK_p}, {37, XK_l}, {38, XK_j}, {40, XK_k},
    {45, XK_n}, {46, XK_m},
    // digits
    {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4}, {23, XK_5}, {22, XK_6}, {26, XK_7}, {28, XK_8},
    {25, XK_9}, {29, XK_0},
    // punctuation
    {24, XK_equal}, {27, XK_minus}, {30, XK_bracketright}, {33, XK_bracketleft}, {39, XK_apostrophe},
    {41, XK_semicolon}, {42, XK_backslash}, {43, XK_comma}, {44, XK_slash}, {47, XK_period}, {50, XK_grave},
    // named keys
    {36, XK_Return}, {48, XK_Tab}, {49, XK_space}, {51, XK_BackSpace}, {53, XK_Escape}, {117, XK_Delete},
    {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up}, {115, XK_Home}, {119, XK_End},
    {116, XK_Prior}, {121, XK_Next}, {114, XK_Insert},
    // function keys
    {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6}, {98, XK_F7},
    {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12}, {105, XK_F13}, {107, XK_F14},
    {113, XK_F15}, {106, XK_F16}, {64, XK_F17}, {79, XK_F18}, {80, XK_F19}, {90, XK_F20},
    // keypad
    {65, XK_KP_Decimal}, {67, XK_KP_Multiply}, {69, XK_KP_Add}, {71, XK_Clear}, {75, XK_KP_Divide},
    {76, XK_KP_Enter}, {78, XK_KP_Subtract}, {81, XK_KP_Equal}, {82, XK_KP_0}, {83, XK_KP_1}, {84, XK_KP_2},
    {85, XK_KP_3}, {86, XK_KP_4}, {87, XK_KP_5}, {88, XK_KP_6}, {89, XK_KP_7}, {91, XK_KP_8}, {92, XK_KP_9},
    // modifiers
    {55, XK_Super_L}, {56, XK_Shift_L}, {57, XK_Caps_Lock}, {58, XK_Alt_L}, {59, XK_Control_L},
    {60, XK_Shift_R}, {61, XK_Alt_R}, {62, XK_Control_R},
    // media
    {72, XF86XK_AudioRaiseVolume}, {73, XF86XK_AudioLowerVolume}, {74, XF86XK_AudioMute},
};

// The order here is the order in which modifierSymbolsOfFlags returns the symbols.
constexpr std::pair<uint64_t, KeySymbol> kFlagSymbols[] = {
    {0x40000, XK_Control_L}, {0x80000, XK_Alt_L}, {0x20000, XK_Shift_L}, {0x100000, XK_Super_L}};

}  // namespace

// Key code 0 is a real key, the letter a, so an unknown code is reported as absent, not as zero.
std::optional<KeySymbol> keySymbolOfKeyCode(uint16_t keyCode) {
  for (const auto& [code, symbol] : kKeyCodeSymbols)
    if (code == keyCode) return symbol;
  return std::nullopt;
}

std::vector<KeySymbol> modifierSymbolsOfFlags(uint64_t flags) {
  std::vector<KeySymbol> symbols;
  // Bits without an entry are ignored: 0x120000 gives Shift and then Super.
  for (const auto& [mask, symbol] : kFlagSymbols)
    if (flags & mask) symbols.push_back(symbol);
  return symbols;
}

std::optional<KeySymbol> keySymbolOfCodePoint(char32_t c) {
  // Control characters that have a key of their own are caught before the range test below, which
  // refuses the rest.
  switch (c) {
    case U'\r':
    case U'\n': return XK_Return;
    case U'\t': return XK_Tab;
    case U'\b': return XK_BackSpace;
    case 0x1b: return XK_Escape;
    case 0x7f: return XK_Delete;
    default: break;
  }
  // Refuses the remaining control characters, surrogates, and values beyond the end of Unicode.
  if (c < 0x20 || (c >= 0x80 && c < 0xa0) || (c >= 0xd800 && c < 0xe000) || c > 0x10ffff) return std::nullopt;
  // Latin-1 characters are their own key symbols, so é is 0xe9; other characters are the code
  // point with 0x01000000 added, so the euro sign, U+20AC, is 0x010020ac.
  if (c < 0x100) return static_cast<KeySymbol>(c);
  return 0x01000000u | static_cast<KeySymbol>(c);
}

std::u32string codePointsOfUtf16(std::u16string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
      // Each half carries ten bits: 0xd83d and 0xde00 give 0x10000 + 0xf400 + 0x200, which is
      // 0x1f600. The extra step of the index then skips the second half.
      out.push_back(0x10000 + ((unit - 0xd800) << 10) + (text[i + 1] - 0xdc00));
      ++i;
    } else {
      // An unpaired surrogate is passed on unchanged, and keySymbolOfCodePoint finds no symbol for
      // it.
      out.push_back(unit);
    }
  }
  return out;
}

}  // namespace handrel::linux_desktop
