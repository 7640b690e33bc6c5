#pragma once
// The workspace of KDE Plasma's Wayland session: running applications from
// KWin's windows (the processes that own them, in the order KWin first
// managed one of each), matched to desktop entries by the entry KWin chose,
// the Wayland app id or WM_CLASS, then the executable; activation, unhiding
// and the launch watch through KWin scripts; activation notifications from
// KWin's window management protocol, delivered by the main thread's loop.
//
// Bundle identifiers are desktop-file ids and bundle paths are desktop
// entry files, as on X11. Without the window management grant no
// activation is reported.
//
// Threads: calls from the request thread; the main loop on the main thread;
// launch watchers on threads of the launcher's. KWin scripts may run from
// any of them at once.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/linux/kde/kwin/kwin_windows.h"
#include "platform/linux/workspace/app_identity.h"
#include "platform/linux/workspace/launcher.h"
#include "platform/workspace.h"

namespace handrel::linux_desktop {

class KdeWorkspace : public platform::Workspace {
 public:
  KdeWorkspace(KWinWindows& windows, AppIdentifier& identifier, double launchWaitSeconds);
  ~KdeWorkspace() override;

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

  // Activates a process's window and waits (up to a second) until KWin
  // reports it active; false when the process has no window or it did not
  // become active.
  bool activateAndWait(int32_t pid);
  // Takes an activation of process `pid` (from any thread) for the main
  // loop to deliver.
  void activated(int32_t pid);

  // The identity of the process owning a window.
  AppIdentity identityOf(const KWinWindow& window);

 private:
  std::vector<platform::RunningApp> apps(const std::vector<KWinWindow>& windows);
  // The process's frontmost window fit to activate (a normal window or
  // dialog shown or minimised); absent when none.
  std::optional<KWinWindow> windowToActivate(int32_t pid);

  KWinWindows& windows_;
  AppIdentifier& identifier_;
  Launcher launcher_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  std::deque<int32_t> activations_;
  std::function<void(const platform::ActivationNotification&)> handler_;
};

}  // namespace handrel::linux_desktop
