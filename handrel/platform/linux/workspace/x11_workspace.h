#pragma once
// The workspace of an X11 desktop: running applications from the window
// manager's client windows, matched to desktop entries; activation and
// unhiding through EWMH requests; launching desktop entries; activation
// notifications from the main thread's loop.
//
// Bundle identifiers are desktop-file ids and bundle paths are desktop entry
// files.

#include <memory>

#include "platform/linux/workspace/activation_loop.h"
#include "platform/linux/workspace/app_identity.h"
#include "platform/linux/workspace/launcher.h"
#include "platform/linux/workspace/running_apps.h"
#include "platform/linux/x11/x_connection.h"
#include "platform/workspace.h"

namespace handrel::linux_desktop {

class X11Workspace : public platform::Workspace {
 public:
  // `requests`: the connection of the thread that calls this service;
  // `mainLoop`: a connection of the main thread's own.
  X11Workspace(XConnection& requests, std::unique_ptr<XConnection> mainLoop, AppIdentifier& identifier,
               double launchWaitSeconds);

  std::vector<platform::RunningApp> runningApplications() override;
  std::optional<platform::RunningApp> frontmostApplication() override;
  std::optional<platform::RunningApp> runningApplication(int32_t pid) override;
  std::vector<platform::RunningApp> runningApplications(const std::string& bundleId) override;
  bool unhide(int32_t pid) override;
  bool activate(int32_t pid, uint32_t options) override;
  std::optional<std::string> urlForApplication(const std::string& bundleId) override;
  void openApplication(const std::string& bundlePath, bool activates,
                       std::function<void(const platform::OpenOutcome&)> completion) override;
  bool withholdsContent(int32_t pid) override;
  void setActivationPolicy(platform::ActivationPolicy policy) override;
  void observeActivations(std::function<void(const platform::ActivationNotification&)> handler) override;
  void runMainLoop() override;

  // Activates a process and waits (up to a second) until it is active; for
  // services that must act on the process's window. False when the process
  // has no window or did not become active.
  bool activateAndWait(int32_t pid);

 private:
  XConnection& x_;
  AppIdentifier& identifier_;
  RunningAppsReader apps_;
  ActivationLoop loop_;
  Launcher launcher_;
};

}  // namespace handrel::linux_desktop
