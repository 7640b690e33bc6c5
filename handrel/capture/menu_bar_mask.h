#pragma once
// Painting over the menu bar strip of a captured display.

#include <cstdint>
#include <set>
#include <string>

#include "globals.h"

namespace handrel {

// The paint of the menu bar strip and the background of every capture.
inline constexpr Color kMaskColor{0.5, 0.5, 0.5, 1.0};

// The part of a display's top strip to paint, in global points: from
// `startX` to the display's right edge, `height` points down from its top.
struct MenuBarStrip {
  double startX = 0;
  double height = 0;
};

// Where the strip lies on display bounds `bounds`, from the frontmost
// application at this moment: its menu bar's height when the menu bar lies
// on this display; when the application is included, the strip starts at
// the right end of its last menu title on this display, else at the
// display's left edge. Without a front application, without a readable menu
// bar, or without one on this display, the height is the status bar's
// thickness (the start stays where it got to).
MenuBarStrip menuBarStrip(Context& context, const Rect& bounds, const std::set<std::string>& include);

// `image`, a capture of display `displayId`, with the strip painted in the
// mask colour (pass the image by move to paint it without a copy). The strip is scaled by the image's width over
// the display's width in points, on both axes, and rounded to whole pixels.
// Never fails: when the display has no width the image comes back as it is.
Image maskMenuBar(Context& context, Image image, uint32_t displayId, const std::set<std::string>& include);

}  // namespace handrel
