#pragma once
// The D-Bus client of handrel's GNOME Shell extension: org.handrel.Shell1 at
// /org/handrel/Shell under the name org.handrel.Shell on the session bus
// (handrel/platform/linux/gnome/shell-extension/service.js).
//
// Every call may come from any thread (GDBus serialises them on the one
// connection) and waits at most a few seconds for its answer. A call fails
// (absent, false) when the extension does not answer: not installed, not
// active yet (GNOME Shell reads extensions when it starts: a new log-in),
// this program not among its callers, or the shell too busy; probe() says
// which.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/linux/atspi/dbus_call.h"
#include "platform/linux/gnome/shell/shell_window.h"
#include "values/geometry.h"

namespace handrel::linux_desktop {

class ShellClient {
 public:
  // Connects to the session bus of DBUS_SESSION_BUS_ADDRESS (a connection
  // of its own). Null, with the reason in `error`, when there is none.
  static std::unique_ptr<ShellClient> connect(std::string& error);
  explicit ShellClient(Connection connection) : connection_(std::move(connection)) {}
  ~ShellClient();

  // The extension's interface version when it answers, else why not.
  std::variant<uint32_t, std::string> probe();

  // Every window, front to back.
  std::optional<std::vector<ShellWindow>> windows();

  // What a hit test found: `id` 0 when no window is shown there.
  struct Hit {
    uint64_t id = 0;
    std::optional<int32_t> pid;
    Rect frame;
  };
  // The frontmost window shown at a point (global top-left coordinates)
  // among those behind window `below` (0: among all; a window that is not
  // listed hides every window).
  std::optional<Hit> windowAt(Point topLeft, uint64_t below);

  // Each is false when the window is gone (or the call failed). Activation
  // unminimizes, switches workspace, raises and focuses; moves and resizes
  // of the frame are applied by the compositor on its own time.
  bool activateWindow(uint64_t id);
  bool unminimizeWindow(uint64_t id);
  bool moveResizeWindow(uint64_t id, std::optional<Point> topLeft, std::optional<Size> size);

  // The focused window (`window` 0 when none), its process and desktop id.
  struct Focus {
    uint64_t window = 0;
    int32_t pid = 0;
    std::string desktopId;
  };
  std::optional<Focus> focus();

  // The height of GNOME Shell's top bar (0 when hidden).
  std::optional<double> topBarHeight();
  // The pointer's position in global top-left coordinates.
  std::optional<Point> pointer();

  // Calls `handler` on every change of the focused window, from `context`
  // (whose loop runs on the thread that wants them). Signals arrive from
  // the subscription on, queued until that loop runs, from the shell that
  // owns the extension's name then. The handler lives until unsubscribe.
  unsigned subscribeFocus(GMainContext* context, std::function<void(const Focus&)> handler);
  // Ends a subscription made on `context`; its handler is freed there (at
  // once, unless a loop of another thread is running it).
  void unsubscribe(unsigned subscription, GMainContext* context);

  // The session bus connection, for the compositor's own services.
  GDBusConnection* connection() const { return connection_.get(); }

 private:
  // The reply of a method of the extension's object; empty on failure
  // (with the error's message in `why` when given).
  Variant call(const char* interface, const char* method, GVariant* parameters, const char* replyType,
               std::string* why);
  // The same on the extension's own interface.
  Variant call(const char* method, GVariant* parameters, const char* replyType);

  Connection connection_;
};

}  // namespace handrel::linux_desktop
