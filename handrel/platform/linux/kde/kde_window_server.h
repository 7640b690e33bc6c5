#pragma once
// The window server of KDE Plasma's Wayland session.
//
// Windows are KWin's managed windows (Wayland and Xwayland clients, docks
// and popups included), front to back as KWin stacks them, numbered by
// WindowNumbers; bounds are the frames KWin draws (the window's geometry
// without client-side shadows), in global top-left coordinates; layers
// follow the window's type and state as on X11 (window_layer.h). Displays
// are the compositor's outputs (outputs.h); the status bar is the strip
// that panels reserve along the top of the main display (0 without one).
// Each call reads KWin's state afresh (one short script).
//
// Threads: called from the request thread; the parts it uses are safe from
// any thread, so other services call windowAt, windowMatching and
// surfaceOrigin from theirs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/kde/kwin/kwin_windows.h"
#include "platform/linux/kde/wayland/outputs.h"
#include "platform/window_server.h"

namespace handrel::linux_desktop {

class KdeWindowServer : public platform::WindowServer {
 public:
  // The name of the application that owns a window.
  using OwnerName = std::function<std::string(const KWinWindow& window)>;

  // `outputs` may be null (no Wayland connection): no displays then.
  // `captureAvailable` says whether this desktop can capture the screen.
  KdeWindowServer(KWinWindows& windows, const Outputs* outputs, OwnerName ownerName, bool captureAvailable);

  std::optional<Json> windowInfoList(uint32_t options, uint32_t relativeToWindow) override;
  int64_t windowNumberAtPoint(Point bottomLeftPoint, int64_t below) override;
  std::vector<Rect> screenFrames() override;
  double statusBarThickness() override;
  std::optional<std::vector<uint32_t>> activeDisplays(uint32_t maxDisplays) override;
  Rect displayBounds(uint32_t displayId) override;
  bool displayIsMain(uint32_t displayId) override;
  bool preflightScreenCaptureAccess() override;

  // The windows front to back that a listing with `options` shows; absent
  // when KWin does not answer.
  std::optional<std::vector<KWinWindow>> listedWindows(uint32_t options);
  // The frontmost window shown whose frame holds a point in global top-left
  // coordinates, desktop windows excluded; absent when none.
  std::optional<KWinWindow> windowAt(Point topLeft);
  // The window of `pid` whose frame or surface is `frame` (sameFrame), else
  // its one window with `title` (when not empty), else its one window of
  // that frame's size; 0 when none.
  uint32_t windowMatching(int32_t pid, Rect frame, const std::string& title);
  // The global position of the top-left corner of the surface of `pid`'s
  // window with `title` whose surface (or frame) has `surfaceSize`, for
  // extents an application reports relative to its surface; {0, 0} for an
  // Xwayland window (its extents are global already); absent when no window
  // matches.
  std::optional<Point> surfaceOrigin(int32_t pid, const std::string& title, Size surfaceSize);

  // The main display's bounds; absent without displays.
  std::optional<Rect> mainDisplay();

 private:
  std::optional<KWinWindow> windowAt(Point topLeft, int64_t below);

  KWinWindows& windows_;
  const Outputs* outputs_;
  OwnerName ownerName_;
  bool captureAvailable_;
};

}  // namespace handrel::linux_desktop
