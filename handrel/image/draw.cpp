/*
 * Resamples and fills RGBA pixels. Drawing clips the destination first, then works out for each
 * visible column and row which source pixels it covers and with what weight. Rows are blended
 * before columns, in doubles with premultiplied alpha, and only the final result is rounded to
 * bytes. Scaling is the same operation onto a new image of the wanted size.
 */
#include "image/draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace handrel::image {
namespace {

// One source index with its share of a destination pixel.
struct Tap {
  int64_t index;
  double weight;
};

// For destination positions [first, last) of a span of `destLength` pixels
// covering a source of `sourceLength` pixels: the source pixels each one
// covers and their weights (summing to 1).
std::vector<std::vector<Tap>> coverage(int64_t sourceLength, int64_t destLength, int64_t first, int64_t last) {
  std::vector<std::vector<Tap>> out;
  out.reserve(static_cast<size_t>(std::max<int64_t>(0, last - first)));
  const double ratio = static_cast<double>(sourceLength) / static_cast<double>(destLength);
  for (int64_t d = first; d < last; ++d) {
    const double from = static_cast<double>(d) * ratio;
    const double to = static_cast<double>(d + 1) * ratio;
    std::vector<Tap> taps;
    const int64_t begin = std::clamp<int64_t>(static_cast<int64_t>(std::floor(from)), 0, sourceLength - 1);
    // The lower bound of begin + 1 keeps at least one candidate pixel; begin is at most
    // sourceLength - 1, so the clamp's bounds stay in order.
    const int64_t end = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(to)), begin + 1, sourceLength);
    for (int64_t s = begin; s < end; ++s) {
      double overlap = std::min(to, static_cast<double>(s + 1)) - std::max(from, static_cast<double>(s));
      if (overlap > 0) taps.push_back(Tap{s, overlap / (to - from)});
    }
    // Rounding can leave no positive overlap; the nearest pixel then takes the full weight, so no
    // position is left without a source.
    if (taps.empty()) taps.push_back(Tap{begin, 1.0});
    out.push_back(std::move(taps));
  }
  return out;
}

// Clamping comes first so that small rounding errors outside 0..255 cannot wrap in the cast.
uint8_t toByte(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

}  // namespace

void drawImage(const Image& source, Image& target, PixelRect destination) {
  if (source.width <= 0 || source.height <= 0 || destination.width <= 0 || destination.height <= 0) return;
  // The part of the rectangle inside the target, in rectangle coordinates.
  const int64_t col0 = std::max<int64_t>(0, -destination.x);
  // With x = -10, width 100 and a target 50 wide, the visible columns are 10 to 59, which land on
  // target columns 0 to 49.
  const int64_t col1 = std::min(destination.width, target.width - destination.x);
  const int64_t row0 = std::max<int64_t>(0, -destination.y);
  const int64_t row1 = std::min(destination.height, target.height - destination.y);
  if (col0 >= col1 || row0 >= row1) return;

  // Weights are computed from the full rectangle size, so clipping does not shift or rescale what
  // remains visible. The lists start at col0 and row0, hence the subtractions when they are
  // indexed below.
  const auto columns = coverage(source.width, destination.width, col0, col1);
  const auto rows = coverage(source.height, destination.height, row0, row1);

  // Per destination row: blend the covered source rows (premultiplied) into
  // one row, then blend its columns into the destination pixels.
  std::vector<double> blended(static_cast<size_t>(source.width) * 4);
  for (int64_t r = row0; r < row1; ++r) {
    std::fill(blended.begin(), blended.end(), 0.0);
    for (const Tap& rowTap : rows[static_cast<size_t>(r - row0)]) {
      for (int64_t sx = 0; sx < source.width; ++sx) {
        const uint8_t* p = source.pixel(sx, rowTap.index);
        const double alpha = p[3] / 255.0;
        double* acc = &blended[static_cast<size_t>(sx) * 4];
        acc[0] += rowTap.weight * p[0] * alpha;
        acc[1] += rowTap.weight * p[1] * alpha;
        acc[2] += rowTap.weight * p[2] * alpha;
        acc[3] += rowTap.weight * alpha;
      }
    }
    for (int64_t c = col0; c < col1; ++c) {
      double sum[4] = {0, 0, 0, 0};
      for (const Tap& columnTap : columns[static_cast<size_t>(c - col0)]) {
        const double* acc = &blended[static_cast<size_t>(columnTap.index) * 4];
        for (int k = 0; k < 4; ++k) sum[k] += columnTap.weight * acc[k];
      }
      uint8_t* out = target.pixel(destination.x + c, destination.y + r);
      const double alpha = sum[3];
      // Nothing visible contributed, so there is no colour to recover and the division below would
      // be by zero.
      if (alpha <= 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      // Dividing by alpha returns to straight colour: opaque red averaged equally with a
      // transparent pixel sums to red 127.5 and alpha 0.5, which gives red 255 and alpha 128.
      out[0] = toByte(sum[0] / alpha);
      out[1] = toByte(sum[1] / alpha);
      out[2] = toByte(sum[2] / alpha);
      out[3] = toByte(alpha * 255.0);
    }
  }
}

Image scaled(const Image& source, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return Image{};
  Image out(width, height);
  drawImage(source, out, PixelRect{0, 0, width, height});
  return out;
}

void fillRect(Image& target, PixelRect rect, Color color) {
  const int64_t x0 = std::max<int64_t>(0, rect.x), y0 = std::max<int64_t>(0, rect.y);
  // A negative size counts as 0, which leaves the loops below with nothing to fill.
  const int64_t x1 = std::min(target.width, rect.x + std::max<int64_t>(0, rect.width));
  const int64_t y1 = std::min(target.height, rect.y + std::max<int64_t>(0, rect.height));
  const uint8_t rgba[4] = {toByte(color.red * 255.0), toByte(color.green * 255.0), toByte(color.blue * 255.0),
                           toByte(color.alpha * 255.0)};
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) std::copy(rgba, rgba + 4, target.pixel(x, y));
}

}  // namespace handrel::image
