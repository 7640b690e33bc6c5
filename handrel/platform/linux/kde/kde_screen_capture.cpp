/*
 * Composes a picture of chosen applications' windows from KWin's screenshots. captureImage reads
 * the window list once, decides which windows are wanted, and paints the background first. If
 * nothing else shows over the area, it takes one screenshot of the area and copies the wanted
 * parts out of it; otherwise, or when that screenshot fails, it captures each wanted window
 * separately and stacks them. All composing is done in points, and the finished canvas is scaled
 * to the requested size last. An authorisation refusal from KWin ends the capture with an
 * exception, while other failures fall back or skip a window.
 */
#include "platform/linux/kde/kde_screen_capture.h"

#include <algorithm>
#include <set>

#include "image/draw.h"
#include "platform/linux/capture/compose.h"
#include "platform/platform_error.h"

namespace handrel::linux_desktop {
namespace {

// A dock along the top edge of a display, wider than tall: the panel.
bool topPanel(const KWinWindow& w, const Rect& display) {
  // The intersection test matters with displays side by side: a panel on the second display can
  // share the first one's top edge without belonging to it.
  return w.type == WindowType::Dock && std::abs(w.frame.y - display.y) < kFrameTolerance &&
         w.frame.width > w.frame.height && w.frame.intersects(display);
}

// Copies rows of four-byte pixels without checking bounds, so the rectangle must lie inside the
// image. The callers ensure this by cropping to an intersection, after the image has been brought
// to the matching size.
Image crop(const Image& image, int x, int y, int width, int height) {
  Image out(width, height);
  for (int row = 0; row < height; ++row) {
    const uint8_t* in = image.pixel(x, y + row);
    std::copy(in, in + static_cast<size_t>(width) * 4, out.pixel(0, row));
  }
  return out;
}

// Looks at the alpha bytes only, at offsets 3, 7, 11 and so on, and stops at the first one below
// 255.
bool hasTransparency(const Image& image) {
  for (size_t i = 3; i < image.rgba.size(); i += 4)
    if (image.rgba[i] != 255) return true;
  return false;
}

}  // namespace

std::optional<Image> KdeScreenCapture::capturedScreen(const Box& area) {
  ScreenshotResult shot = screenshots_.area(Rect{static_cast<double>(area.x), static_cast<double>(area.y),
                                                 static_cast<double>(area.width), static_cast<double>(area.height)});
  if (auto* refusal = std::get_if<std::string>(&shot)) {
    // A missing grant would fail for every window as well, so it is thrown; any other error
    // returns nothing and lets captureImage try window by window.
    if (refusal->find("NoAuthorized") != std::string::npos) throw platform::PlatformError(*refusal);
    return std::nullopt;
  }
  Image pixels = std::move(std::get<Image>(shot));
  // At another scale than the area's points: to points.
  if (pixels.width != area.width || pixels.height != area.height) pixels = image::scaled(pixels, area.width, area.height);
  // Callers crop by offsets in points, so an image that still has another size after scaling
  // cannot be used.
  if (pixels.width != area.width || pixels.height != area.height) return std::nullopt;
  return pixels;
}

KdeScreenCapture::KdeScreenCapture(KWinWindows& windows, KWinScreenshots& screenshots, const Outputs* outputs,
                                   ApplicationLister applications)
    : windows_(windows), screenshots_(screenshots), outputs_(outputs), applications_(std::move(applications)) {}

// Both flags are ignored. Without outputs the display list is empty, but the applications are
// still reported.
platform::ShareableContent KdeScreenCapture::shareableContent(bool, bool) {
  platform::ShareableContent content;
  if (outputs_)
    for (const auto& output : outputs_->list()) content.displays.push_back({output.id, output.bounds});
  content.applications = applications_();
  return content;
}

Image KdeScreenCapture::captureImage(const platform::ContentFilter& filter,
                                     const platform::StreamConfiguration& configuration) {
  const CaptureArea target = captureArea(filter, configuration);
  const Box& area = target.area;
  const int64_t width = target.width, height = target.height;
  auto windows = windows_.list();
  if (!windows) throw platform::PlatformError("KWin's window list cannot be read");

  std::set<int32_t> pids;
  for (const auto& app : filter.includedApplications) pids.insert(app.pid);
  // A filter that does not say whether it wants the menu bar gets the panel.
  const bool menuBar = filter.includeMenuBar.value_or(true);
  // The filter's display is only the fallback; the first output of the compositor's list replaces
  // it when there is one.
  Rect mainDisplay = filter.display.frame;
  if (outputs_)
    if (auto outputs = outputs_->list(); !outputs.empty()) mainDisplay = outputs.front().bounds;

  const auto wanted = [&](const KWinWindow& w) {
    // A window without a process id can get in only as the top panel.
    return w.shown && ((w.pid && pids.count(*w.pid)) || (menuBar && topPanel(w, mainDisplay)));
  };
  const Rect areaRect{static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                      static_cast<double>(area.height)};
  // When nothing but wanted windows shows over the area (the desktop aside),
  // the screen itself is their composition: one capture of the area, with
  // the background painted where none of them lies.
  const bool onlyWantedShow = std::all_of(windows->begin(), windows->end(), [&](const KWinWindow& w) {
    // Hidden windows, the desktop and windows outside the area cannot spoil the shortcut. A
    // foreign window that touches the area with one corner does, and so does a wanted one with
    // opacity 0.9.
    if (!w.shown || w.type == WindowType::Desktop || !w.frame.intersects(areaRect)) return true;
    return wanted(w) && w.opacity >= 1;
  });
  Image canvas(area.width, area.height);
  image::fillRect(canvas, image::PixelRect{0, 0, area.width, area.height}, configuration.backgroundColor);
  if (onlyWantedShow) {
    if (auto screen = capturedScreen(area)) {
      // The order of the windows does not matter here: overlapping parts are copied from the same
      // screenshot and hold the same pixels.
      for (const KWinWindow& w : *windows) {
        if (!wanted(w)) continue;
        auto visible = intersection(boxOf(w.frame), area);
        if (!visible) continue;
        // Screenshot and canvas share the area's origin, so both offsets are equal: for an area at
        // (100, 50), a window at (300, 200) is read from and drawn at (200, 150).
        drawAt(canvas, crop(*screen, visible->x - area.x, visible->y - area.y, visible->width, visible->height),
               visible->x - area.x, visible->y - area.y, false);
      }
      if (canvas.width != width || canvas.height != height) canvas = image::scaled(canvas, width, height);
      return canvas;
    }
  }
  // Else each wanted window on its own, bottom to top.
  for (auto it = windows->rbegin(); it != windows->rend(); ++it) {
    const KWinWindow& w = *it;
    if (!wanted(w)) continue;
    const Box frame = boxOf(w.frame);
    auto visible = intersection(frame, area);
    if (!visible) continue;
    ScreenshotResult shot = screenshots_.window(w.uuid);
    if (auto* refusal = std::get_if<std::string>(&shot)) {
      // A window that closed meanwhile is skipped; a refusal is the answer.
      if (refusal->find("NoAuthorized") != std::string::npos) throw platform::PlatformError(*refusal);
      continue;
    }
    Image pixels = std::move(std::get<Image>(shot));
    // At another scale than the frame's points: to points.
    if (pixels.width != frame.width || pixels.height != frame.height) pixels = image::scaled(pixels, frame.width, frame.height);
    if (pixels.width != frame.width || pixels.height != frame.height) continue;
    // The window's image starts at its frame, the canvas at the area. For a frame at x = -40 and
    // an area at x = 0, reading starts at column 40 and drawing at column 0.
    Image part = crop(pixels, visible->x - frame.x, visible->y - frame.y, visible->width, visible->height);
    drawAt(canvas, part, visible->x - area.x, visible->y - area.y, hasTransparency(part));
  }
  if (canvas.width != width || canvas.height != height) canvas = image::scaled(canvas, width, height);
  return canvas;
}

}  // namespace handrel::linux_desktop
