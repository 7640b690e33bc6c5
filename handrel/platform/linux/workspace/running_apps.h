#pragma once
// The running applications of an X11 desktop: the processes that own managed
// client windows, in the order their first window was managed.
//
// Activation policy: regular for a process with a normal or dialog window
// that does not skip the taskbar, accessory for one with only other windows
// (utility, dock, ...). Hidden: every window of the process is minimised.
// Active: the process owns the active window.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/window_server/client_window.h"
#include "platform/linux/workspace/app_identity.h"
#include "platform/linux/x11/x_connection.h"
#include "platform/workspace.h"

namespace handrel::linux_desktop {

// The client windows of one process, in client-list order.
struct ProcessWindows {
  int32_t pid = 0;
  std::vector<ClientWindow> windows;
};

// The processes that own client windows, grouped, in client-list order.
// Windows without a known process are left out; so are windows that vanish
// while they are read.
std::vector<ProcessWindows> processWindows(XConnection& x);

// The pid that owns the active window; absent when none is active.
std::optional<int32_t> activePid(XConnection& x);

class RunningAppsReader {
 public:
  RunningAppsReader(XConnection& x, AppIdentifier& identifier) : x_(x), identifier_(identifier) {}

  std::vector<platform::RunningApp> all();
  std::optional<platform::RunningApp> byPid(int32_t pid);
  std::optional<platform::RunningApp> front();

 private:
  platform::RunningApp recordOf(const ProcessWindows& process, std::optional<int32_t> active);

  XConnection& x_;
  AppIdentifier& identifier_;
};

}  // namespace handrel::linux_desktop
