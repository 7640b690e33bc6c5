#pragma once
// Screen capture: the shareable content (displays and running applications)
// and a single-image screenshot through a content filter. Both calls may
// block for a long time; the core runs them off its request thread.
//
// Threads: each call runs on a new thread of its own. A call that outlived
// the core's bound is abandoned, not cancelled, so two calls may overlap
// with each other and with the request thread's calls to other services.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "values/geometry.h"
#include "values/image.h"

namespace handrel::platform {

struct ShareableDisplay {
  uint32_t displayId = 0;
  Rect frame;  // points, global top-left coordinates
};

struct ShareableApplication {
  std::string bundleId;
  int32_t pid = 0;
};

struct ShareableContent {
  std::vector<ShareableDisplay> displays;
  std::vector<ShareableApplication> applications;
};

// Which content a screenshot shows.
struct ContentFilter {
  ShareableDisplay display;
  std::vector<ShareableApplication> includedApplications;
  std::optional<bool> includeMenuBar;  // absent: the framework's default
};

struct StreamConfiguration {
  Rect sourceRect;       // points, relative to the display
  int64_t width = 0;     // output pixels
  int64_t height = 0;
  bool showsCursor = false;
  bool capturesAudio = false;
  Color backgroundColor;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Throws PlatformError when the query is refused or fails.
  virtual ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) = 0;
  // Throws PlatformError when the screenshot fails.
  virtual Image captureImage(const ContentFilter& filter, const StreamConfiguration& configuration) = 0;
};

}  // namespace handrel::platform
