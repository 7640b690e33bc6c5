#pragma once
// Tree observation: what one application shows, as a flat list of numbered
// element records (the "ax" command).

#include <cstdint>

#include "globals.h"

namespace handrel {

// Walks the primary window of pid (focused, else main, else first), its
// non-standard windows and its menu bar, depth first, and reports each
// visible element with a role that can earn a record and something to show.
// Bounded by maxElems records, `budget` seconds (tested before every
// element) and depth 40; "cut" tells whether the first two stopped it.
// With `store`, `snapshot` becomes the reported elements, in order.
// Reply: {"elements": [...], "cut": bool, "ms": int}. Never throws.
Json axTree(Context& context, int32_t pid, int64_t maxElems, int64_t maxValue, double budget, bool store);

}  // namespace handrel
