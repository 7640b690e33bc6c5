#pragma once
// The window server of an X11 desktop with an EWMH window manager.
//
// Windows are the window manager's client windows, front to back from its
// stacking list, each numbered by its client window's X id; bounds are the
// frame the window manager draws, in root coordinates (the global top-left
// space; the main display is the primary RandR monitor). Displays are the
// RandR monitors. A window that vanishes while the list is read is left out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/linux/window_server/client_window.h"
#include "platform/linux/x11/x_connection.h"
#include "platform/window_server.h"

namespace handrel::linux_desktop {

class X11WindowServer : public platform::WindowServer {
 public:
  // The name of the application that owns a client window.
  using OwnerName = std::function<std::string(int32_t pid, Window window)>;

  // `x` is the connection of the thread that calls this service.
  // `captureAvailable` says whether this desktop can capture the screen.
  X11WindowServer(XConnection& x, OwnerName ownerName, bool captureAvailable);

  std::optional<Json> windowInfoList(uint32_t options, uint32_t relativeToWindow) override;
  int64_t windowNumberAtPoint(Point bottomLeftPoint, int64_t below) override;
  std::vector<Rect> screenFrames() override;
  double statusBarThickness() override;
  std::optional<std::vector<uint32_t>> activeDisplays(uint32_t maxDisplays) override;
  Rect displayBounds(uint32_t displayId) override;
  bool displayIsMain(uint32_t displayId) override;
  bool preflightScreenCaptureAccess() override;

  // The window under a point in global top-left coordinates: the frontmost
  // on-screen window whose frame holds it, desktop windows excluded (the hit
  // test of windowNumberAtPoint). Absent when there is none.
  std::optional<ClientWindow> windowAt(Point topLeft);

  // The client window of `pid` whose frame, or else whose client area, shows
  // the same window as `frame` (sameFrame, values/geometry.h; the frontmost
  // such window); else, when `title` is not empty, the one window of `pid` with
  // that title; 0 when there is none.
  uint32_t windowMatching(int32_t pid, Rect frame, const std::string& title);

 private:
  // The client windows front to back that a listing with `options` shows.
  std::vector<ClientWindow> listedWindows(uint32_t options, ReadDepth depth);
  // windowAt among the windows behind window `below` (0: among all of them);
  // absent as well when `below` is not listed.
  std::optional<ClientWindow> windowAt(Point topLeft, int64_t below);

  XConnection& x_;
  OwnerName ownerName_;
  bool captureAvailable_;
};

}  // namespace handrel::linux_desktop
