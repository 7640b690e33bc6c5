#pragma once
// Element search: the elements below one window or one found element that
// match a role set, a name in any of their labels, or an automation
// identifier, numbered as the new `found` list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "globals.h"

namespace handrel {

// What a search asks for ("find": the keys of the same names).
struct SearchRequest {
  int32_t pid = 0;                 // "pid"
  std::optional<int64_t> within;   // "within": a search number, when a number
  bool withinNamed = false;        // "within" is present, whatever its value
  std::optional<int64_t> hwnd;     // "hwnd": a window number, when a number
  std::vector<std::string> roles;  // "roles": empty matches every role
  std::string name;                // "name": in any label; empty matches every name
  bool exact = false;              // "exact": the whole label, not a part
  std::string automationId;        // "automation_id": when not empty, the only test
  std::optional<int64_t> max;      // "max": records reported, when positive (else 50)
};

// Replies {"elements": match records, "total": every match met}. The search
// root is the found element `within`, else the accessibility window of `pid`
// showing window `hwnd`; unless "within" is named, the application's menu bar
// is searched after it for menu roles. Depth-first to depth 40, for at most 5 seconds; the root
// itself never matches. Replaces `found` with the reported elements.
// Throws HelperError "invalid_input" (no root asked for), "stale_element"
// (a stale "within", a window that is gone) or "not_allowed" (a root of
// another process); `found` is then left as it was.
Json findElements(Context& context, const SearchRequest& request);

}  // namespace handrel
