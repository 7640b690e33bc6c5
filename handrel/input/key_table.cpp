/*
 * Holds the fixed translation from key names to virtual key codes and from modifier names to event
 * flag bits. The two treat unknown names differently: a key name is simply missing from the map
 * for the caller to notice, while a modifier name is silently ignored.
 */
#include "input/key_table.h"

namespace handrel {

const std::map<std::string, uint16_t>& keyCodes() {
  // Built on the first call and shared afterwards, so the returned reference stays valid. Names
  // are matched exactly, in lower case, and some share a code, such as "return" and "enter".
  static const std::map<std::string, uint16_t> table = {
      // named keys
      {"return", 36}, {"enter", 36}, {"tab", 48}, {"space", 49},
      {"delete", 51}, {"backspace", 51}, {"escape", 53}, {"forwarddelete", 117},
      {"left", 123}, {"right", 124}, {"down", 125}, {"up", 126},
      {"home", 115}, {"end", 119}, {"pageup", 116}, {"pagedown", 121},
      // letters
      {"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", 7},
      {"c", 8}, {"v", 9}, {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16},
      {"t", 17}, {"o", 31}, {"u", 32}, {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"k", 40},
      {"n", 45}, {"m", 46},
      // digits
      {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"5", 23},
      {"6", 22}, {"7", 26}, {"8", 28}, {"9", 25}, {"0", 29},
      // punctuation, by the unshifted character
      {"=", 24}, {"-", 27}, {"]", 30}, {"[", 33}, {"'", 39}, {";", 41},
      {"\\", 42}, {",", 43}, {"/", 44}, {".", 47}, {"`", 50},
      // function keys
      {"f1", 122}, {"f2", 120}, {"f3", 99}, {"f4", 118}, {"f5", 96}, {"f6", 97},
      {"f7", 98}, {"f8", 100}, {"f9", 101}, {"f10", 109}, {"f11", 103}, {"f12", 111},
  };
  return table;
}

uint64_t modifierFlags(const std::vector<std::string>& names) {
  uint64_t mask = 0;
  for (const auto& name : names) {
    // Bits are combined with OR, so order and repeats do not matter: "cmd" with "shift" gives
    // 0x120000.
    if (name == "cmd") mask |= 0x100000;
    else if (name == "ctrl") mask |= 0x40000;
    else if (name == "option") mask |= 0x80000;
    else if (name == "shift") mask |= 0x20000;
  }
  return mask;
}

}  // namespace handrel
