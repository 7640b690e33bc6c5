#pragma once
// The workspace: running applications, the frontmost one, activation
// notifications, launching, and this process's own application settings.
//
// Threads: runMainLoop runs on the main thread, and the activation handler
// with it; every other call comes from the core's request thread (or, at
// start-up, the main thread before its loop), one at a time, and must not
// wait for the main loop. An open's completion runs on a thread of the
// backend's choosing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace handrel::platform {

enum class ActivationPolicy : int { Regular = 0, Accessory = 1, Prohibited = 2 };

// A running application as read at one moment. Absent strings are the
// platform's "none".
struct RunningApp {
  int32_t pid = 0;
  std::optional<std::string> bundleId;
  std::optional<std::string> localizedName;
  std::optional<std::string> bundlePath;  // file-system path of the bundle URL
  ActivationPolicy activationPolicy = ActivationPolicy::Regular;
  bool active = false;
  bool hidden = false;
};

// An activation notification as delivered: `app` is present when the
// notification's user information carries a running application under the
// application key, absent for any other content.
struct ActivationNotification {
  std::optional<RunningApp> app;
};

// The outcome of opening an application: the launched application's pid
// (absent when the completion brings none) or an error description.
struct OpenOutcome {
  std::optional<int32_t> pid;
  std::optional<std::string> error;  // localized description
};

class Workspace {
 public:
  virtual ~Workspace() = default;

  // Running applications in the workspace's order.
  virtual std::vector<RunningApp> runningApplications() = 0;
  // The frontmost application, if any.
  virtual std::optional<RunningApp> frontmostApplication() = 0;
  // Look-up by process id.
  virtual std::optional<RunningApp> runningApplication(int32_t pid) = 0;
  // Running instances with a bundle identifier, in the workspace's order.
  virtual std::vector<RunningApp> runningApplications(const std::string& bundleId) = 0;
  // Unhides an application; false when it is gone.
  virtual bool unhide(int32_t pid) = 0;
  // Asks an application to activate itself with the given options.
  virtual bool activate(int32_t pid, uint32_t options) = 0;
  // Location (bundle path) of the application with this bundle identifier.
  virtual std::optional<std::string> urlForApplication(const std::string& bundleId) = 0;
  // Opens the application at a bundle path; `completion` runs once, later, on
  // a thread of the backend's choosing (possibly never).
  virtual void openApplication(const std::string& bundlePath, bool activates,
                               std::function<void(const OpenOutcome&)> completion) = 0;
  // True when the application is known to keep its content from the
  // accessibility service: a Chromium-family process started without its
  // accessibility switch. False when nothing is known (the default).
  virtual bool withholdsContent(int32_t /*pid*/) { return false; }

  // This process's activation policy.
  virtual void setActivationPolicy(ActivationPolicy policy) = 0;
  // Registers the handler of application-activation notifications. The
  // handler runs on the main thread, from runMainLoop.
  virtual void observeActivations(std::function<void(const ActivationNotification&)> handler) = 0;
  // Runs the main thread's loop, delivering notifications. Does not return in
  // normal operation.
  virtual void runMainLoop() = 0;
};

}  // namespace handrel::platform
