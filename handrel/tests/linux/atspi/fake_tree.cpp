/*
 * Answers membership questions about one table row by linear search, so order and duplicates in
 * its lists do not matter.
 */
#include "fake_tree.h"

#include <algorithm>

namespace handrel::testing::fake {

bool FakeObject::has(uint32_t s) const { return std::find(states.begin(), states.end(), s) != states.end(); }

bool FakeObject::offers(const std::string& interfaceWord) const {
  return std::find(interfaces.begin(), interfaces.end(), interfaceWord) != interfaces.end();
}

}  // namespace handrel::testing::fake
