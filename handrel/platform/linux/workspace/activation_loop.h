#pragma once
// The main thread's loop: it watches the window manager's active window on a
// connection of its own and turns each change of the active process into an
// activation notification.
//
// Changes are watched from construction on, so an activation that happens
// before the loop runs is still delivered once it does. A change to no
// active window, or to a window of the process already active, is not an
// activation.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/linux/workspace/app_identity.h"
#include "platform/linux/x11/x_connection.h"
#include "platform/workspace.h"

namespace handrel::linux_desktop {

class ActivationLoop {
 public:
  using Handler = std::function<void(const platform::ActivationNotification&)>;

  ActivationLoop(std::unique_ptr<XConnection> x, AppIdentifier& identifier);

  void setHandler(Handler handler);
  // Delivers notifications on the calling thread. Returns only if the
  // connection ends, which ends the process first (see x_errors.h).
  void run();

 private:
  void activeWindowChanged();

  std::unique_ptr<XConnection> x_;
  AppIdentifier& identifier_;
  std::mutex mutex_;
  Handler handler_;
  std::optional<int32_t> activePid_;
};

}  // namespace handrel::linux_desktop
