#include "platform/linux/gnome/capture/cast_pixels.h"

#include <algorithm>

namespace handrel::linux_desktop {
namespace {

unsigned divide255(unsigned value) { return (value + 127) / 255; }

// One premultiplied BGRA pixel over one straight RGBA pixel.
void blend(const uint8_t* in, uint8_t* out) {
  const unsigned sa = in[3];
  if (sa == 255) {
    out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
    return;
  }
  // Premultiplied colour cannot exceed its alpha; a frame that breaks that
  // rule is clamped rather than overflowed.
  const unsigned sr = std::min<unsigned>(in[2], sa), sg = std::min<unsigned>(in[1], sa),
                 sb = std::min<unsigned>(in[0], sa);
  if (sa == 0 && (sr | sg | sb) == 0) return;
  const unsigned da = out[3];
  if (da == 255) {
    out[0] = static_cast<uint8_t>(sr + divide255(out[0] * (255 - sa)));
    out[1] = static_cast<uint8_t>(sg + divide255(out[1] * (255 - sa)));
    out[2] = static_cast<uint8_t>(sb + divide255(out[2] * (255 - sa)));
    return;
  }
  // Over a canvas that is not opaque: premultiply what is there, add, and
  // make the sum straight again.
  const unsigned keep = divide255(da * (255 - sa));
  const unsigned oa = sa + keep;
  const unsigned source[3] = {sr, sg, sb};
  for (int c = 0; c < 3; ++c) {
    const unsigned premultiplied = source[c] + divide255(out[c] * keep);
    out[c] = static_cast<uint8_t>(oa ? std::min(255u, (premultiplied * 255 + oa / 2) / oa) : 0);
  }
  out[3] = static_cast<uint8_t>(oa);
}

}  // namespace

bool carriesAlpha(const FrameView& frame) {
  for (int64_t y = 0; y < frame.height; ++y) {
    const uint8_t* in = frame.data + y * frame.stride + 3;
    for (int64_t x = 0; x < frame.width; ++x, in += 4)
      if (*in) return true;
  }
  return false;
}

void drawFrame(Image& canvas, const FrameView& frame, int64_t atX, int64_t atY, bool alpha) {
  const int64_t x0 = std::max<int64_t>(0, atX), y0 = std::max<int64_t>(0, atY);
  const int64_t x1 = std::min(canvas.width, atX + frame.width), y1 = std::min(canvas.height, atY + frame.height);
  if (x1 <= x0 || y1 <= y0 || !frame.data) return;
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* in = frame.data + (y - atY) * frame.stride + (x0 - atX) * 4;
    uint8_t* out = canvas.pixel(x0, y);
    if (alpha) {
      for (int64_t x = x0; x < x1; ++x, in += 4, out += 4) blend(in, out);
    } else {
      for (int64_t x = x0; x < x1; ++x, in += 4, out += 4) out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
    }
  }
}

}  // namespace handrel::linux_desktop
