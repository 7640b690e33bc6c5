#include "platform/linux/capture/x11_screen_capture.h"

#include <X11/extensions/Xcomposite.h>

#include <cmath>
#include <set>
#include <string>

#include "image/draw.h"
#include "platform/linux/capture/drawable_reader.h"
#include "platform/linux/capture/top_levels.h"
#include "platform/linux/window_server/monitors.h"
#include "platform/platform_error.h"

namespace handrel::linux_desktop {
namespace {

constexpr int64_t kLargestSide = 16384;

std::unique_ptr<XConnection> connect() {
  auto x = XConnection::open();
  if (!x) throw platform::PlatformError("cannot connect to the X server");
  return x;
}

// A rectangle of whole pixels in root coordinates.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

Box boxOf(const Rect& r) {
  int x0 = static_cast<int>(std::lround(r.minX())), y0 = static_cast<int>(std::lround(r.minY()));
  int x1 = static_cast<int>(std::lround(r.maxX())), y1 = static_cast<int>(std::lround(r.maxY()));
  return Box{x0, y0, x1 - x0, y1 - y0};
}

std::optional<Box> intersection(const Box& a, const Box& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Box{x0, y0, x1 - x0, y1 - y0};
}

// Draws `pixels` with its top-left corner at (atX, atY) of `canvas`: copied
// when opaque, composited over the canvas (straight alpha) when `blend`.
void drawAt(Image& canvas, const Image& pixels, int atX, int atY, bool blend) {
  for (int64_t y = 0; y < pixels.height; ++y) {
    const uint8_t* in = pixels.pixel(0, y);
    uint8_t* out = canvas.pixel(atX, atY + y);
    if (!blend) {
      std::copy(in, in + pixels.width * 4, out);
      continue;
    }
    for (int64_t x = 0; x < pixels.width; ++x, in += 4, out += 4) {
      const unsigned sa = in[3], da = out[3] * (255 - sa) / 255, oa = sa + da;
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(oa ? (in[c] * sa + out[c] * da + oa / 2) / oa : 0);
      out[3] = static_cast<uint8_t>(oa);
    }
  }
}

// Only the windows of the included processes (and the top docks when the
// menu bar is kept), each from its own pixmap, over the background.
Image composeIncluded(XConnection& x, DrawableReader& reader, const platform::ContentFilter& filter,
                      const Box& area, Color background) {
  std::set<int32_t> pids;
  for (const auto& app : filter.includedApplications) pids.insert(app.pid);
  const bool menuBar = filter.includeMenuBar.value_or(true);

  Image canvas(area.width, area.height);
  image::fillRect(canvas, image::PixelRect{0, 0, area.width, area.height}, background);
  for (const TopLevel& top : viewableTopLevels(x)) {
    const bool wanted = (top.pid && pids.count(*top.pid)) || (menuBar && top.topDock);
    if (!wanted) continue;
    const Box frame = boxOf(top.frame);
    auto visible = intersection(frame, area);
    if (visible && top.shown) visible = intersection(*visible, boxOf(*top.shown));
    if (!visible) continue;
    const uint64_t errorsBefore = x.errors().count();
    Pixmap pixmap = XCompositeNameWindowPixmap(x.display(), top.id);
    XSync(x.display(), False);
    if (x.errors().count() != errorsBefore) continue;  // unmapped or gone meanwhile
    auto pixels = reader.read(pixmap, top.format, visible->x - frame.x, visible->y - frame.y, visible->width,
                              visible->height);
    XFreePixmap(x.display(), pixmap);
    if (pixels) drawAt(canvas, *pixels, visible->x - area.x, visible->y - area.y, top.format.depth == 32);
  }
  return canvas;
}

}  // namespace

X11ScreenCapture::X11ScreenCapture(ApplicationLister applications)
    : applications_(std::move(applications)), redirection_(XConnection::open()) {
  if (!redirection_) return;
  Display* display = redirection_->display();
  int eventBase = 0, errorBase = 0, major = 0, minor = 2;
  if (!XCompositeQueryExtension(display, &eventBase, &errorBase) ||
      !XCompositeQueryVersion(display, &major, &minor) || (major == 0 && minor < 2))
    return;
  const uint64_t errorsBefore = redirection_->errors().count();
  XCompositeRedirectSubwindows(display, redirection_->root(), CompositeRedirectAutomatic);
  XSync(display, False);
  redirected_ = redirection_->errors().count() == errorsBefore;
}

X11ScreenCapture::~X11ScreenCapture() = default;

platform::ShareableContent X11ScreenCapture::shareableContent(bool /*excludeDesktopWindows*/,
                                                              bool /*onScreenWindowsOnly*/) {
  auto x = connect();
  platform::ShareableContent content;
  for (const Monitor& monitor : readMonitors(*x))
    content.displays.push_back(platform::ShareableDisplay{monitor.id, monitor.bounds});
  content.applications = applications_(*x);
  return content;
}

Image X11ScreenCapture::captureImage(const platform::ContentFilter& filter,
                                     const platform::StreamConfiguration& configuration) {
  const Rect& source = configuration.sourceRect;
  const Box area = boxOf(Rect{filter.display.frame.x + source.x, filter.display.frame.y + source.y, source.width,
                              source.height});
  const int64_t width = configuration.width > 0 ? configuration.width : area.width;
  const int64_t height = configuration.height > 0 ? configuration.height : area.height;
  if (area.width <= 0 || area.height <= 0 || width <= 0 || height <= 0 || width > kLargestSide ||
      height > kLargestSide)
    throw platform::PlatformError("The stream configuration is invalid: " + std::to_string(width) + " x " +
                                  std::to_string(height) + " pixels");
  if (!redirected_)
    throw platform::PlatformError("the X server keeps no off-screen window pixmaps (no Composite extension)");

  auto x = connect();
  DrawableReader reader(*x);
  Image image = composeIncluded(*x, reader, filter, area, configuration.backgroundColor);
  if (image.width != width || image.height != height) image = image::scaled(image, width, height);
  return image;
}

}  // namespace handrel::linux_desktop
