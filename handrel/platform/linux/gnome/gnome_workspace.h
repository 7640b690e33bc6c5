#pragma once
// The workspace of GNOME's Wayland session, through handrel's GNOME Shell
// extension: the running applications are the processes that own windows
// (Wayland and Xwayland alike), in the order their first window appeared,
// each identified by the desktop entry GNOME Shell matched its window to
// (else by its GTK application id, window class or executable, as on X11);
// the front application owns the focused window; activation and unhiding go
// to the shell; launching starts the desktop entry's command itself (as on
// X11) and waits for a window of the new process; activation notifications
// come from the extension's FocusChanged signal, on the main thread's loop.
//
// Bundle identifiers are desktop-file ids and bundle paths are desktop entry
// files. Activation policy: regular for a process with a normal or dialog
// window that does not skip the taskbar, accessory otherwise. Hidden: every
// window of the process (pop-ups aside) is minimized.

#include <glib.h>

#include <functional>
#include <mutex>
#include <optional>

#include "platform/linux/gnome/shell/shell_client.h"
#include "platform/linux/workspace/app_identity.h"
#include "platform/linux/workspace/launcher.h"
#include "platform/workspace.h"

namespace handrel::linux_desktop {

class GnomeWorkspace : public platform::Workspace {
 public:
  // Watches the focus from construction on: an activation before the main
  // loop runs is delivered once it does.
  GnomeWorkspace(ShellClient& shell, AppIdentifier& identifier, double launchWaitSeconds);
  ~GnomeWorkspace() override;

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

  // Activates a process and waits (up to a second) until it owns the
  // focused window; for services that must act on the process's window.
  // False when the process has no window or did not get the focus.
  bool activateAndWait(int32_t pid);

  // The identity of the application a window belongs to.
  AppIdentity identityOf(const ShellWindow& window);

 private:
  // The running applications the windows make (absent windows: none).
  std::vector<platform::RunningApp> appsOf(const std::optional<std::vector<ShellWindow>>& windows);
  // Runs on the main loop's thread.
  void focusChanged(const ShellClient::Focus& focus);

  ShellClient& shell_;
  AppIdentifier& identifier_;
  GMainContext* context_;
  GMainLoop* loop_;
  unsigned subscription_ = 0;
  std::optional<int32_t> activePid_;  // the main loop's thread only (after construction)
  std::mutex handlerMutex_;
  std::function<void(const platform::ActivationNotification&)> handler_;
  Launcher launcher_;
};

}  // namespace handrel::linux_desktop
