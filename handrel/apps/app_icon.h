#pragma once
// The workspace icon of a path as a square PNG, Base64-encoded.

#include <string>

#include "globals.h"

namespace handrel {

// The edge length actually rendered: size clamped to 16 ... 256.
int64_t iconEdge(int64_t size);

// {"png": Base64 (padded) of a PNG of iconEdge(size) square pixels with an
// alpha channel, the workspace's icon for the path drawn over the whole
// square}; {} when the path is empty or names nothing, when the workspace
// has no icon for it, or when encoding yields no data.
Json appIcon(Context& context, const std::string& path, int64_t size);

}  // namespace handrel
