#pragma once
// Key names accepted by the keyboard commands and the modifier vocabulary.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace handrel {

// The 75 key names with their virtual key codes (US ANSI layout).
const std::map<std::string, uint16_t>& keyCodes();

// Bitwise OR of the flag masks of "cmd", "ctrl", "option" and "shift" in the
// list; any other name is ignored.
uint64_t modifierFlags(const std::vector<std::string>& names);

}  // namespace handrel
