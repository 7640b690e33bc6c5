#pragma once
// Element search: the elements below one window or one found element that
// match a role set, a name in any of their labels, or an automation
// identifier, numbered as the new `found` list.

#include "globals.h"

namespace handrel {

// Reads "pid", "within", "hwnd", "roles", "name", "exact", "automation_id"
// and "max" from the request and replies {"elements": match records,
// "total": every match met}. The search root is the found element "within",
// else the accessibility window of "pid" showing window "hwnd"; when no menu
// is excluded by "within", the application's menu bar is searched after it
// for menu roles. Depth-first to depth 40, for at most 5 seconds; the root
// itself never matches. Replaces `found` with the reported elements.
// Throws HelperError "invalid_input" (no root asked for), "stale_element"
// (a stale "within", a window that is gone) or "not_allowed" (a root of
// another process); `found` is then left as it was.
Json findElements(Context& context, const Json& request);

}  // namespace handrel
