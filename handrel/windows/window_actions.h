#pragma once
// Raising and placing an application's window, addressed by its position in
// the application's "AXWindows" list (valid only for the current state of
// the application; no numbering is kept).

#include <cstdint>
#include <optional>

#include "globals.h"

namespace handrel {

// Brings the application forward (unhide, "AXFrontmost", activate; their
// results are not examined) and performs "AXRaise" on its window at
// `index`. False, with nothing done, when `index` is not a position in the
// list; otherwise whether "AXRaise" succeeded.
bool raise(Context& context, int32_t pid, int64_t index);

// Sets the window's "AXPosition" to (x, y) and, when both `width` and
// `height` are given and the move succeeded, its "AXSize". The result is
// whether the last write made succeeded; false when `index` is not a
// position in the list. The window is neither raised nor activated.
bool moveWindow(Context& context, int32_t pid, int64_t index, double x, double y, std::optional<double> width,
                std::optional<double> height);

}  // namespace handrel
