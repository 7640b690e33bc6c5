/*
 * Finds the part of the menu bar that should be hidden and paints it over in the captured image.
 * menuBarStrip works in global points, and maskMenuBar converts its result to image pixels.
 */
#include "capture/menu_bar_mask.h"

#include <algorithm>
#include <cmath>

#include "common/attributes.h"
#include "image/draw.h"

namespace handrel {

MenuBarStrip menuBarStrip(Context& context, const Rect& bounds, const std::set<std::string>& include) {
  auto& ax = context.platform.accessibility;
  MenuBarStrip strip{bounds.minX(), 0};

  if (auto front = context.platform.workspace.frontmostApplication()) {
    platform::ElementRef menuBar = ax::elementAttr(ax, ax.applicationElement(front->pid), ax::attribute::MenuBar);
    if (menuBar) {
      if (auto barFrame = ax::frame(ax, menuBar); barFrame && barFrame->intersects(bounds))
        strip.height = barFrame->height;
      if (include.count(front->bundleId.value_or(""))) {
        for (const auto& item :
             ax::elementListAttr(ax, menuBar, ax::attribute::Children).value_or(platform::ElementList{})) {
          auto itemFrame = ax::frame(ax, item);
          // Keeps the furthest right edge whatever the order of the items; items on other displays
          // are skipped.
          if (itemFrame && itemFrame->intersects(bounds)) strip.startX = std::max(strip.startX, itemFrame->maxX());
        }
      }
    }
  }
  // Written as a negation so that a NaN height also falls back to the status bar's thickness.
  if (!(strip.height > 0)) strip.height = context.platform.windowServer.statusBarThickness();
  return strip;
}

Image maskMenuBar(Context& context, Image image, uint32_t displayId, const std::set<std::string>& include) {
  const Rect bounds = context.platform.windowServer.displayBounds(displayId);
  const double scale = static_cast<double>(image.width) / bounds.width;
  // A zero display width makes the division infinite or NaN, which ends here.
  if (!std::isfinite(scale) || scale <= 0) return image;

  const MenuBarStrip strip = menuBarStrip(context, bounds, include);
  const double x = scale * (strip.startX - bounds.minX());
  const double height = scale * strip.height;
  if (std::isfinite(x) && std::isfinite(height)) {
    // Clamping first keeps the rounding within the image. For a 2880-pixel image of a 1440-point
    // display the scale is 2, so a strip starting 300 points in and 24 high fills from pixel 600,
    // 2280 wide and 48 high.
    const int64_t left = std::llround(std::clamp(x, 0.0, static_cast<double>(image.width)));
    const int64_t rows = std::llround(std::clamp(height, 0.0, static_cast<double>(image.height)));
    image::fillRect(image, image::PixelRect{left, 0, image.width - left, rows}, kMaskColor);
  }
  return image;
}

}  // namespace handrel
