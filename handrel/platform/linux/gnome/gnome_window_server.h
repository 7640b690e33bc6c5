#pragma once
// The window server of GNOME's Wayland session: windows from handrel's
// GNOME Shell extension (every window the compositor knows, Wayland and
// Xwayland alike, front to back, each numbered by its Meta.Window id
// (shell/shell_window.h) and owned by the pid the compositor knows for it),
// displays from Mutter's DisplayConfig, the status bar as GNOME Shell's top
// bar. Without the extension the list query fails and nothing is hit;
// displays still answer.
//
// Called from the request thread; the window list is read afresh for each
// call.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/gnome/display_config.h"
#include "platform/linux/gnome/shell/shell_client.h"
#include "platform/window_server.h"

namespace handrel::linux_desktop {

class GnomeWindowServer : public platform::WindowServer {
 public:
  // The name of the application a window belongs to.
  using OwnerName = std::function<std::string(const ShellWindow& window)>;

  GnomeWindowServer(ShellClient& shell, OwnerName ownerName);

  std::optional<Json> windowInfoList(uint32_t options, uint32_t relativeToWindow) override;
  int64_t windowNumberAtPoint(Point bottomLeftPoint, int64_t below) override;
  std::vector<Rect> screenFrames() override;
  double statusBarThickness() override;
  std::optional<std::vector<uint32_t>> activeDisplays(uint32_t maxDisplays) override;
  Rect displayBounds(uint32_t displayId) override;
  bool displayIsMain(uint32_t displayId) override;
  // True: Mutter's screen casts need no permission.
  bool preflightScreenCaptureAccess() override;

  // The window under a point in global top-left coordinates: the frontmost
  // shown window whose frame holds it, desktop windows excluded. Absent
  // when there is none.
  std::optional<ShellClient::Hit> windowAt(Point topLeft);

  // The window of `pid` whose frame, or else whose surface, shows the same
  // window as `frame` (sameFrame; the frontmost such window); else, when
  // `title` is not empty, the one window of `pid` with that title; absent
  // when there is none.
  std::optional<ShellWindow> windowMatching(int32_t pid, Rect frame, const std::string& title);

  // The window with this number; absent when it is gone.
  std::optional<ShellWindow> windowNumbered(uint32_t number);

 private:
  ShellClient& shell_;
  OwnerName ownerName_;
};

// The layer a GNOME window is listed on (window_server/window_layer.h).
int64_t gnomeWindowLayer(const ShellWindow& window);

}  // namespace handrel::linux_desktop
