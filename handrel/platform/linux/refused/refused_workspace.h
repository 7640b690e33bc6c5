#pragma once
// A workspace that cannot be reached: no applications run, none can be
// found, activated or opened, and no activation is ever delivered. The main
// loop only waits.

#include "platform/workspace.h"

namespace handrel::linux_desktop {

class RefusedWorkspace : public platform::Workspace {
 public:
  std::vector<platform::RunningApp> runningApplications() override { return {}; }
  std::optional<platform::RunningApp> frontmostApplication() override { return std::nullopt; }
  std::optional<platform::RunningApp> runningApplication(int32_t) override { return std::nullopt; }
  std::vector<platform::RunningApp> runningApplications(const std::string&) override { return {}; }
  bool unhide(int32_t) override { return false; }
  bool activate(int32_t, uint32_t) override { return false; }
  std::optional<std::string> urlForApplication(const std::string&) override { return std::nullopt; }
  void openApplication(const std::string&, bool,
                       std::function<void(const platform::OpenOutcome&)> completion) override;
  void setActivationPolicy(platform::ActivationPolicy) override {}
  void observeActivations(std::function<void(const platform::ActivationNotification&)>) override {}
  // Blocks the calling thread for good: the request thread ends the process.
  void runMainLoop() override;
};

}  // namespace handrel::linux_desktop
