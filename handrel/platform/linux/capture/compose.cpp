/*
 * Turns a capture request into a checked pixel area and output size, and supplies the pixel
 * arithmetic for filling a canvas of that area. Rectangles are rounded to boxes first, and
 * clipping and drawing then work in whole pixels. Drawing expects straight alpha, which is what
 * the premultiplied conversion here produces.
 */
#include "platform/linux/capture/compose.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/platform_error.h"

namespace handrel::linux_desktop {

// Rounds the edges and not the width, so rectangles that share an edge still meet. From x 0.4 with
// width 1.2 the edges 0.4 and 1.6 become 0 and 2, and a neighbour starting at 1.6 also starts at
// 2.
Box boxOf(const Rect& r) {
  int x0 = static_cast<int>(std::lround(r.minX())), y0 = static_cast<int>(std::lround(r.minY()));
  int x1 = static_cast<int>(std::lround(r.maxX())), y1 = static_cast<int>(std::lround(r.maxY()));
  return Box{x0, y0, x1 - x0, y1 - y0};
}

std::optional<Box> intersection(const Box& a, const Box& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // Boxes that merely touch share no pixel: 0 to 10 and 10 to 20 give x0 = x1 = 10.
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Box{x0, y0, x1 - x0, y1 - y0};
}

CaptureArea captureArea(const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration) {
  constexpr int64_t kLargestSide = 16384;
  const Rect& source = configuration.sourceRect;
  CaptureArea target;
  // The source rectangle is relative to its display: x 100 on a display at 1920 is 2020 globally.
  target.area = boxOf(Rect{filter.display.frame.x + source.x, filter.display.frame.y + source.y, source.width,
                           source.height});
  target.width = configuration.width > 0 ? configuration.width : target.area.width;
  target.height = configuration.height > 0 ? configuration.height : target.area.height;
  if (target.area.width <= 0 || target.area.height <= 0 || target.width <= 0 || target.height <= 0 ||
      target.width > kLargestSide || target.height > kLargestSide)
    throw platform::PlatformError("The stream configuration is invalid: " + std::to_string(target.width) + " x " +
                                  std::to_string(target.height) + " pixels");
  return target;
}

void storeStraight(uint8_t* out, unsigned red, unsigned green, unsigned blue, unsigned alpha) {
  if (alpha == 255) {
    out[0] = static_cast<uint8_t>(red), out[1] = static_cast<uint8_t>(green), out[2] = static_cast<uint8_t>(blue);
  } else if (alpha == 0) {
    // Handled apart because the division below needs a non-zero alpha.
    out[0] = out[1] = out[2] = 0;
  } else {
    // Half of alpha is added to round to nearest: red 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. The limit catches a channel larger than its alpha.
    out[0] = static_cast<uint8_t>(std::min(255u, (red * 255 + alpha / 2) / alpha));
    out[1] = static_cast<uint8_t>(std::min(255u, (green * 255 + alpha / 2) / alpha));
    out[2] = static_cast<uint8_t>(std::min(255u, (blue * 255 + alpha / 2) / alpha));
  }
  out[3] = static_cast<uint8_t>(alpha);
}

void drawAt(Image& canvas, const Image& pixels, int atX, int atY, bool blend) {
  for (int64_t y = 0; y < pixels.height; ++y) {
    const uint8_t* in = pixels.pixel(0, y);
    uint8_t* out = canvas.pixel(atX, atY + y);
    if (!blend) {
      std::copy(in, in + pixels.width * 4, out);
      continue;
    }
    for (int64_t x = 0; x < pixels.width; ++x, in += 4, out += 4) {
      // The canvas counts only for what the source leaves uncovered. Source alpha 128 over an
      // opaque canvas gives da = 127 and oa = 255, so a channel of 200 over 0 becomes (25600 +
      // 127) / 255 = 100.
      const unsigned sa = in[3], da = out[3] * (255 - sa) / 255, oa = sa + da;
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(oa ? (in[c] * sa + out[c] * da + oa / 2) / oa : 0);
      out[3] = static_cast<uint8_t>(oa);
    }
  }
}

}  // namespace handrel::linux_desktop
