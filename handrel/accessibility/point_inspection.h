#pragma once
// Point inspection: what the accessibility service finds under a screen point.

#include "globals.h"

namespace handrel {

// The element at the point (global top-left coordinates, passed on as
// single-precision values) and its nearest ancestors: {"pid", "chain": up to
// 4 entries of role, subrole, title, desc} plus "menu_index" when the climb
// (8 elements at most) reaches a menu bar through one of its items.
// {} when nothing is hit. Only reads; never throws.
Json axAt(Context& context, Point point);

}  // namespace handrel
