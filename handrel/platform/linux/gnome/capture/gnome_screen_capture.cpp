/*
 * Turns a content filter and a stream configuration into one finished image. A capture fixes its
 * area and pixel sizes first, then has castLayers choose what to draw, leases one stream per layer
 * from the pool, composes the newest frames and scales the result if another size was asked for.
 * The sources are asked again on every call, so the pool is the state that captures share.
 */
#include "platform/linux/gnome/capture/gnome_screen_capture.h"

#include <cmath>
#include <set>
#include <string>

#include "image/draw.h"
#include "platform/linux/gnome/capture/cast_composition.h"
#include "platform/platform_error.h"

namespace handrel::linux_desktop {
namespace {

constexpr int64_t kLargestSide = 16384;

int64_t pixels(double points, double pixelsPerPoint) { return std::llround(points * pixelsPerPoint); }

}  // namespace

GnomeScreenCapture::GnomeScreenCapture(GnomeCaptureSources sources, std::chrono::milliseconds linger)
    : sources_(std::move(sources)), pool_(linger) {}

GnomeScreenCapture::~GnomeScreenCapture() = default;

platform::ShareableContent GnomeScreenCapture::shareableContent(bool /*excludeDesktopWindows*/,
                                                                bool /*onScreenWindowsOnly*/) {
  const auto displays = sources_.displays();
  if (!displays) throw platform::PlatformError("GNOME's displays cannot be read (org.gnome.Mutter.DisplayConfig)");
  platform::ShareableContent content;
  for (const CastDisplay& display : *displays) content.displays.push_back(display.display);
  content.applications = sources_.applications();
  return content;
}

Image GnomeScreenCapture::captureImage(const platform::ContentFilter& filter,
                                       const platform::StreamConfiguration& configuration) {
  // Unreadable displays do not stop a capture: the density stays 1 and no top bar is drawn, while
  // the area comes from the filter's own display frame.
  const auto displays = sources_.displays().value_or(std::vector<CastDisplay>{});
  double pixelsPerPoint = 1;
  for (const CastDisplay& display : displays)
    if (display.display.displayId == filter.display.displayId) pixelsPerPoint = display.pixelsPerPoint;
  const Rect& source = configuration.sourceRect;
  // The source rectangle is relative to the display, the layers are placed in global points. A
  // display at x 1920 with a source x of 100 gives an area starting at 2020.
  const Rect area{filter.display.frame.x + source.x, filter.display.frame.y + source.y, source.width, source.height};
  const int64_t canvasWidth = pixels(area.width, pixelsPerPoint), canvasHeight = pixels(area.height, pixelsPerPoint);
  // Each side falls back to the canvas size by itself. An area of 800 x 600 points at density 2
  // has a canvas of 1600 x 1200, and a configured width of 800 with height 0 asks for 800 x 1200.
  const int64_t width = configuration.width > 0 ? configuration.width : canvasWidth;
  const int64_t height = configuration.height > 0 ? configuration.height : canvasHeight;
  // Both sizes are checked before any stream is opened or canvas composed.
  if (canvasWidth <= 0 || canvasHeight <= 0 || canvasWidth > kLargestSide || canvasHeight > kLargestSide ||
      width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
    throw platform::PlatformError("The stream configuration is invalid: " + std::to_string(width) + " x " +
                                  std::to_string(height) + " pixels");

  std::set<int32_t> pids;
  for (const auto& app : filter.includedApplications) pids.insert(app.pid);
  std::optional<Rect> topBar;
  if (filter.includeMenuBar.value_or(true))
    for (const CastDisplay& display : displays)
      if (const double thickness = display.primary ? sources_.topBarHeight() : 0; thickness > 0) {
        const Rect& frame = display.display.frame;
        topBar = Rect{frame.x, frame.y, frame.width, thickness};
      }
  const std::vector<CastLayer> layers =
      castLayers(pids.empty() ? std::vector<CastWindow>{} : sources_.windows(), pids, area, topBar,
                 configuration.showsCursor);
  // Targets keep the order of the layers, because composeLayers asks the lease for a frame by
  // layer index.
  std::vector<CastTarget> targets;
  for (const CastLayer& layer : layers) targets.push_back(layer.target);
  const CastPool::Lease lease = pool_.acquire(targets, std::chrono::steady_clock::now() + kFirstFrameWait);

  Image canvas = composeLayers(area, pixelsPerPoint, configuration.backgroundColor, layers,
                               [&lease](size_t index, const std::function<void(const FrameView&)>& use) {
                                 return lease.withNewestFrame(index, use);
                               });
  if (canvas.width != width || canvas.height != height) canvas = image::scaled(canvas, width, height);
  return canvas;
}

}  // namespace handrel::linux_desktop
