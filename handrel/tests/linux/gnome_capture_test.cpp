// The pure parts of capture on GNOME: a screen-cast frame's BGRx pixels
// (fourth byte premultiplied alpha, or empty padding) drawn onto a capture,
// the layers a capture is made of in stacking order, and their composition.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/linux/gnome/capture/cast_composition.h"
#include "platform/linux/gnome/capture/cast_layout.h"
#include "platform/linux/gnome/capture/cast_pixels.h"

namespace handrel::linux_desktop {
namespace {

// A frame of BGRx pixels, row by row, each row followed by `padding` bytes.
struct Frame {
  std::vector<uint8_t> bytes;
  FrameView view;

  Frame(int64_t width, const std::vector<std::array<uint8_t, 4>>& bgrx, int64_t padding = 0) {
    const int64_t height = static_cast<int64_t>(bgrx.size()) / width;
    const int64_t stride = width * 4 + padding;
    bytes.assign(static_cast<size_t>(stride * height), 0xee);  // padding that must never be read as pixels
    for (size_t k = 0; k < bgrx.size(); ++k) {
      const int64_t x = static_cast<int64_t>(k) % width, y = static_cast<int64_t>(k) / width;
      std::copy(bgrx[k].begin(), bgrx[k].end(), bytes.begin() + y * stride + x * 4);
    }
    view = FrameView{bytes.data(), stride, width, height};
  }
};

std::array<uint8_t, 4> rgbaAt(const Image& image, int64_t x, int64_t y) {
  const uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

Image filled(int64_t width, int64_t height, std::array<uint8_t, 4> rgba) {
  Image image(width, height);
  for (size_t k = 0; k < image.rgba.size(); k += 4) std::copy(rgba.begin(), rgba.end(), image.rgba.begin() + k);
  return image;
}

TEST(GnomeCastPixels, OpaqueFramesAreCopiedWithTheirChannelsInRgbaOrderAndClipped) {
  // 2x2 BGRx: blue, green / red, white; rows padded by 8 bytes.
  Frame frame(2, {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}}, 8);
  EXPECT_FALSE(carriesAlpha(frame.view)) << "a fourth byte of zeros is padding";
  struct Case {
    int64_t atX, atY;
    std::vector<std::pair<std::array<int64_t, 2>, std::array<uint8_t, 4>>> expected;
  };
  const std::array<uint8_t, 4> grey{9, 9, 9, 255};
  const Case cases[] = {
      {0, 0, {{{0, 0}, {0, 0, 255, 255}}, {{1, 0}, {0, 255, 0, 255}}, {{0, 1}, {255, 0, 0, 255}}, {{1, 1}, {255, 255, 255, 255}}, {{2, 2}, grey}}},
      // Hanging off the top-left corner: only its bottom-right pixel lands.
      {-1, -1, {{{0, 0}, {255, 255, 255, 255}}, {{1, 0}, grey}, {{0, 1}, grey}}},
      // Hanging off the bottom-right corner: only its top-left pixel lands.
      {2, 2, {{{2, 2}, {0, 0, 255, 255}}, {{1, 1}, grey}}},
      // Wholly outside: nothing drawn.
      {5, 0, {{{2, 0}, grey}}},
  };
  for (const Case& c : cases) {
    Image canvas = filled(3, 3, grey);
    drawFrame(canvas, frame.view, c.atX, c.atY, /*alpha=*/false);
    for (const auto& [at, rgba] : c.expected)
      EXPECT_EQ(rgbaAt(canvas, at[0], at[1]), rgba) << c.atX << "," << c.atY << " at " << at[0] << "," << at[1];
  }
}

TEST(GnomeCastPixels, AFourthByteOtherThanZeroIsPremultipliedAlpha) {
  // Opaque red, a half-transparent shadow, nothing, half-transparent blue.
  Frame frame(4, {{0, 0, 255, 255}, {0, 0, 0, 128}, {0, 0, 0, 0}, {128, 0, 0, 128}});
  ASSERT_TRUE(carriesAlpha(frame.view));

  Image opaque = filled(4, 1, {200, 100, 50, 255});
  drawFrame(opaque, frame.view, 0, 0, true);
  EXPECT_EQ(rgbaAt(opaque, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(rgbaAt(opaque, 1, 0), (std::array<uint8_t, 4>{100, 50, 25, 255})) << "the shadow darkens what is below";
  EXPECT_EQ(rgbaAt(opaque, 2, 0), (std::array<uint8_t, 4>{200, 100, 50, 255})) << "transparent pixels leave it";
  EXPECT_EQ(rgbaAt(opaque, 3, 0), (std::array<uint8_t, 4>{100, 50, 153, 255}));

  // Over a transparent canvas the straight colour comes back.
  Image clear = filled(4, 1, {0, 0, 0, 0});
  drawFrame(clear, frame.view, 0, 0, true);
  EXPECT_EQ(rgbaAt(clear, 3, 0), (std::array<uint8_t, 4>{0, 0, 255, 128}));
  EXPECT_EQ(rgbaAt(clear, 2, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));

  // A colour above its alpha (not premultiplied) is clamped, not wrapped.
  Frame broken(1, {{0, 0, 250, 10}});
  Image grey = filled(1, 1, {128, 128, 128, 255});
  drawFrame(grey, broken.view, 0, 0, true);
  EXPECT_EQ(rgbaAt(grey, 0, 0), (std::array<uint8_t, 4>{133, 123, 123, 255}));
}

CastWindow window(uint64_t id, int32_t pid, Rect frame, Rect buffer = {}, bool shown = true) {
  return CastWindow{id, pid, frame, buffer, shown};
}

TEST(GnomeCastLayout, IncludedShownWindowsInTheAreaBottomToTopThenTheTopBar) {
  const Rect screen{0, 0, 1280, 800};
  // Front to back, as the compositor lists them.
  const std::vector<CastWindow> windows = {
      window(1, 10, {100, 100, 200, 100}, {74, 77, 252, 152}),  // front, with a client-side shadow
      window(2, 20, {150, 150, 200, 100}),                       // not included
      window(3, 10, {900, 500, 200, 100}, {}, /*shown=*/false),  // minimised
      window(4, 10, {1300, 0, 100, 100}),                        // on another display
      window(5, 30, {0, 0, 400, 300}),                           // back
  };
  const auto layers = castLayers(windows, {10, 30}, screen, Rect{0, 0, 1280, 32}, /*showsCursor=*/true);
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0].target.windowId, 5u);
  EXPECT_EQ(layers[0].origin, (Point{0, 0})) << "no buffer: the frame";
  EXPECT_EQ(layers[1].target.windowId, 1u);
  EXPECT_EQ(layers[1].origin, (Point{74, 77})) << "the buffer's corner, where the frame's pixels begin";
  EXPECT_EQ(layers[2].target.kind, CastTarget::Kind::Area);
  EXPECT_EQ(layers[2].target.area, (Rect{0, 0, 1280, 32}));
  for (const auto& layer : layers) EXPECT_TRUE(layer.target.showsCursor);

  // No application, no top bar (or one outside the area): nothing to read.
  EXPECT_TRUE(castLayers(windows, {}, screen, std::nullopt, false).empty());
  EXPECT_TRUE(castLayers(windows, {}, Rect{0, 400, 1280, 400}, Rect{0, 0, 1280, 32}, false).empty());
  // Targets differ by what they show and by the cursor.
  CastTarget a = layers[1].target, b = a;
  b.showsCursor = false;
  EXPECT_NE(a, b);
  EXPECT_TRUE(a < b || b < a);
}

TEST(GnomeCastComposition, FramesLandAtTheirOriginsInStackingOrderOverTheBackground) {
  Frame red(2, {{0, 0, 255, 0}, {0, 0, 255, 0}, {0, 0, 255, 0}, {0, 0, 255, 0}});
  Frame green(2, {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 128, 0, 128}});
  std::vector<CastLayer> layers(3);
  layers[0].origin = Point{11, 21};  // red, bottom
  layers[1].origin = Point{12, 22};  // green over it
  layers[2].origin = Point{10, 20};  // a window whose stream ended: left out
  const FrameView* views[] = {&red.view, &green.view, nullptr};
  auto frames = [&](size_t index, const std::function<void(const FrameView&)>& use) {
    if (!views[index]) return false;
    use(*views[index]);
    return true;
  };
  // Area (10, 20, 4, 4) at one pixel a point, then at two.
  Image once = composeLayers(Rect{10, 20, 4, 4}, 1, Color{0.5, 0.5, 0.5, 1}, layers, frames);
  ASSERT_EQ(once.width, 4);
  ASSERT_EQ(once.height, 4);
  EXPECT_EQ(rgbaAt(once, 0, 0), (std::array<uint8_t, 4>{128, 128, 128, 255}));
  EXPECT_EQ(rgbaAt(once, 1, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(rgbaAt(once, 2, 2), (std::array<uint8_t, 4>{0, 255, 0, 255})) << "the upper layer covers the lower";
  EXPECT_EQ(rgbaAt(once, 3, 3), (std::array<uint8_t, 4>{64, 192, 64, 255})) << "blended over the background";

  Image twice = composeLayers(Rect{10, 20, 4, 4}, 2, Color{0.5, 0.5, 0.5, 1}, layers, frames);
  ASSERT_EQ(twice.width, 8);
  EXPECT_EQ(rgbaAt(twice, 2, 2), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "origins in pixels";
  EXPECT_EQ(rgbaAt(twice, 4, 4), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

}  // namespace
}  // namespace handrel::linux_desktop
