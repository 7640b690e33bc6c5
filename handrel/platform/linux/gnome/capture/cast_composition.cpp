/*
 * Paints a capture back to front: a canvas filled with the background, then each layer's frame
 * over what is there.
 */
#include "platform/linux/gnome/capture/cast_composition.h"

#include <cmath>

#include "image/draw.h"

namespace handrel::linux_desktop {

Image composeLayers(const Rect& area, double pixelsPerPoint, Color background, const std::vector<CastLayer>& layers,
                    const LayerFrames& frames) {
  auto pixels = [pixelsPerPoint](double points) { return static_cast<int64_t>(std::llround(points * pixelsPerPoint)); };
  Image canvas(pixels(area.width), pixels(area.height));
  image::fillRect(canvas, image::PixelRect{0, 0, canvas.width, canvas.height}, background);
  for (size_t k = 0; k < layers.size(); ++k) {
    // Negative for a layer starting left of or above the area; drawFrame clips it. At 2 pixels a
    // point, x 110 in an area at 100 lands at 20.
    const int64_t atX = pixels(layers[k].origin.x - area.x), atY = pixels(layers[k].origin.y - area.y);
    frames(k, [&](const FrameView& frame) { drawFrame(canvas, frame, atX, atY, carriesAlpha(frame)); });
  }
  return canvas;
}

}  // namespace handrel::linux_desktop
