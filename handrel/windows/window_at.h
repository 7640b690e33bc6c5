#pragma once
// Window hit test: which on-screen window is at a point, looking through
// windows the caller wants ignored.

#include <cstdint>
#include <optional>
#include <set>

#include "globals.h"

namespace handrel {

// The window record (titles from the window server only) of the topmost
// window at `point` (global top-left coordinates) whose number is not in
// `exclude`; absent when there is none, when the window server's list does
// not hold it, or when the 32nd excluded window is met on the way down.
std::optional<Json> windowAt(Context& context, Point point, const std::set<int64_t>& exclude);

}  // namespace handrel
