#pragma once
// The window server: the on-screen window list, hit testing, screens and
// displays.
//
// Threads: the core makes one call at a time, from its request thread (at
// start-up, before that thread exists, from the main thread), while the
// main thread runs the workspace's main loop; so no call may wait for that
// loop. Threads a backend keeps of its own guard what they share with
// these calls.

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

// The keys of one window's dictionary in the window information list.
namespace window_info {
inline constexpr const char* Number = "kCGWindowNumber";       // the window's number
inline constexpr const char* OwnerPid = "kCGWindowOwnerPID";   // the owning process (absent when unknown)
inline constexpr const char* OwnerName = "kCGWindowOwnerName";  // the owning application's name
inline constexpr const char* Name = "kCGWindowName";           // the title
inline constexpr const char* Layer = "kCGWindowLayer";         // the stacking layer (0: normal windows)
inline constexpr const char* Alpha = "kCGWindowAlpha";         // opacity, 0..1
inline constexpr const char* Bounds = "kCGWindowBounds";       // a dictionary of the keys in `bounds`
// The keys of the bounds dictionary: the frame in global top-left coordinates.
namespace bounds {
inline constexpr const char* X = "X";
inline constexpr const char* Y = "Y";
inline constexpr const char* Width = "Width";
inline constexpr const char* Height = "Height";
}  // namespace bounds

// The bounds dictionary of a frame.
inline Json boundsOf(const Rect& frame) {
  return Json{{bounds::X, frame.x}, {bounds::Y, frame.y}, {bounds::Width, frame.width}, {bounds::Height, frame.height}};
}
}  // namespace window_info

class WindowServer {
 public:
  virtual ~WindowServer() = default;

  // The window information list, front to back: normally an array of
  // dictionaries with the keys of `window_info`. Values are passed through
  // as the server has them, ill-typed ones included. Absent when the call
  // fails.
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
