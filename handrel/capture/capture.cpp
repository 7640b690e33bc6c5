/*
 * Takes a screenshot of one display limited to chosen applications, masks its menu bar, writes it
 * as PNG and optionally reads its text. The screenshot runs as a separate task with a bounded
 * wait; the later steps run in order on the calling thread. Recognition sees the masked image, so
 * text under the mask is not read.
 */
#include "capture/capture.h"

#include <cmath>

#include "capture/menu_bar_mask.h"
#include "capture/recognize.h"
#include "capture/run_async.h"
#include "capture/write_file.h"
#include "image/png.h"
#include "wire/errors.h"

namespace handrel {
namespace {

// The screenshot as the asynchronous task takes it: everything it needs is
// held by value or belongs to the platform, which outlives every task.
Image takeScreenshot(platform::ScreenCapture& screenCapture, const CaptureRequest& request, Color background) {
  platform::ShareableContent content = screenCapture.shareableContent(/*excludeDesktopWindows=*/true,
                                                                      /*onScreenWindowsOnly=*/true);
  // Points into `content`, which must therefore outlive its use below.
  const platform::ShareableDisplay* display = nullptr;
  for (const auto& d : content.displays)
    if (d.displayId == request.displayId) {
      display = &d;
      break;
    }
  if (!display) throw errors::displayNotFound(request.displayId);

  platform::ContentFilter filter;
  filter.display = *display;
  // An empty include set leaves the filter without applications.
  for (const auto& app : content.applications)
    if (request.include.count(app.bundleId)) filter.includedApplications.push_back(app);
  filter.includeMenuBar = request.menuBar;

  platform::StreamConfiguration configuration;
  // The origin is 0,0 rather than the display's global position, because the rectangle is relative
  // to the display.
  configuration.sourceRect = Rect{0, 0, display->frame.width, display->frame.height};
  configuration.width = request.width;
  configuration.height = request.height;
  configuration.showsCursor = false;
  configuration.capturesAudio = false;
  configuration.backgroundColor = background;
  return screenCapture.captureImage(filter, configuration);
}

}  // namespace

Json capture(Context& context, const CaptureRequest& request) {
  auto& clock = context.platform.clock;
  const double start = clock.wallNow();

  // The request is captured by value because the task may still be running after the wait has
  // timed out.
  Image captured = runAsync<Image>(
      [&screenCapture = context.platform.screenCapture, request, background = kMaskColor] {
        return takeScreenshot(screenCapture, request, background);
      },
      context.limits.asyncWaitSeconds);

  // Read before the image is moved from on the next line.
  const int64_t width = captured.width, height = captured.height;
  Image image = request.menuBar ? maskMenuBar(context, std::move(captured), request.displayId, request.include)
                                : std::move(captured);
  std::vector<uint8_t> png = image::encodePng(image);
  // Checked before writing, so a failed encoding does not touch the output file.
  if (png.empty()) throw errors::encodeFailed();
  writeFile(request.out, png);

  Json reply{{"path", request.out},
             {"w", width},
             {"h", height},
             {"capture_ms", static_cast<int64_t>(std::trunc((clock.wallNow() - start) * 1000))}};
  // Runs after capture_ms is computed, so recognition time is not included in it.
  if (request.ocr) reply["ocr"] = recognize(context.platform.textRecognizer, image);
  return reply;
}

}  // namespace handrel
