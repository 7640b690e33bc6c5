#pragma once
// Collection.GetMatches: the rules the service asks with and the call. A
// rule selects the objects below a root that have every state of a set,
// one role of a set and one interface; an empty part matches every object.
// The answer lists the matching descendants of the root (the root itself
// never), in tree order.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/atspi/atspi_object.h"

namespace handrel::linux_desktop {

struct MatchRule {
  std::vector<uint32_t> allStates = {};  // AT-SPI state numbers, below 64
  std::vector<uint32_t> anyRoles = {};   // AT-SPI role numbers, below 128 (a rule cannot name others)
  const char* interface = nullptr;  // the interface's last word ("Text"), or null
};

// The call of GetMatches on `root` for the first `count` matches in tree
// order (0: every match).
Call matchesCall(const ObjectRef& root, const std::string& destination, const MatchRule& rule, int32_t count);

}  // namespace handrel::linux_desktop
