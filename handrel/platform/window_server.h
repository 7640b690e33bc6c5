#pragma once
// The window server: the on-screen window list, hit testing, screens and
// displays.

#include <cstdint>
#include <optional>
#include <vector>

#include "json.h"
#include "values/geometry.h"

namespace handrel::platform {

// Window-list options of the platform.
namespace window_list_option {
inline constexpr uint32_t OnScreenOnly = 1, ExcludeDesktopElements = 16;
}

class WindowServer {
 public:
  virtual ~WindowServer() = default;

  // The window information list, front to back: normally an array of
  // dictionaries with keys such as "kCGWindowNumber", "kCGWindowOwnerPID",
  // "kCGWindowOwnerName", "kCGWindowName", "kCGWindowLayer",
  // "kCGWindowAlpha" and "kCGWindowBounds" ({"X","Y","Width","Height"}).
  // Values are passed through as the server has them, ill-typed ones
  // included. Absent when the call fails.
  virtual std::optional<Json> windowInfoList(uint32_t options, uint32_t relativeToWindow) = 0;
  // The number of the topmost window at a point given in bottom-left
  // coordinates (y up from the bottom of the first screen) below window
  // `below` (0: the topmost of all). 0 or negative when there is none.
  virtual int64_t windowNumberAtPoint(Point bottomLeftPoint, int64_t below) = 0;
  // Frames of the screens in the platform's order, in bottom-left
  // coordinates; the first one holds the menu bar.
  virtual std::vector<Rect> screenFrames() = 0;
  // Thickness of the system status bar in points.
  virtual double statusBarThickness() = 0;

  // Active displays, at most `maxDisplays` of them; absent when the query
  // fails.
  virtual std::optional<std::vector<uint32_t>> activeDisplays(uint32_t maxDisplays) = 0;
  // Bounds of a display in global top-left coordinates (a zero rectangle for
  // an unknown display).
  virtual Rect displayBounds(uint32_t displayId) = 0;
  virtual bool displayIsMain(uint32_t displayId) = 0;
  // Whether screen capture is already permitted (never prompts).
  virtual bool preflightScreenCaptureAccess() = 0;
};

}  // namespace handrel::platform
