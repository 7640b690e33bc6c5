#pragma once
// The objects below a root in tree order, and the role, the SHOWING state
// and a few interfaces of each, read with a handful of Collection.GetMatches
// calls instead of calls to every object: one call for the order, one per
// bit of the role number (a rule names roles below 128: seven bits), one for
// SHOWING and one per interface, as asked. The toolkit answers each from its own
// tree in a few microseconds per object, where a call to one object costs
// tens (browsers' pages of a thousand objects and more).
//
// Each answer is a fresh read: the order and the facts are as the toolkit
// saw them when it answered (the calls go out together and are answered in
// turn, so a tree that changes in between can give facts for an order that
// is no longer current; the callers read each object again where it counts).

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/linux/atspi/accessibility_bus.h"
#include "platform/linux/atspi/atspi_object.h"

namespace handrel::linux_desktop {

// The paths of the first `limit` objects below `root` (the root not among
// them) in tree order; the call's error when the toolkit does not answer
// GetMatches (no Collection, a timeout, a root that is gone).
struct TreeOrder {
  platform::AxError error = platform::AxError::Failure;
  std::vector<std::string> paths;
};
TreeOrder readTreeOrder(const Route& route, const ObjectRef& root, int32_t limit, int timeoutMs);

struct MatchedFacts {
  uint32_t role = 0;        // 0 when no rule matched it (a role of 128 or more, or none)
  bool shown = false;       // SHOWING, when asked
  uint32_t interfaces = 0;  // of those asked (iface bits)
};

// The facts of the first `limit` objects below `root`, by path: the role,
// SHOWING when `shown`, and the interfaces asked (any of iface::kComponent,
// kText and kValue). nullopt when any call fails.
std::optional<std::unordered_map<std::string, MatchedFacts>> readMatchedFacts(const Route& route,
                                                                              const ObjectRef& root, int32_t limit,
                                                                              bool shown, uint32_t interfaces,
                                                                              int timeoutMs);

}  // namespace handrel::linux_desktop
