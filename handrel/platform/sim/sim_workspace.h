#pragma once
// Simulated workspace: the scene's running applications, the front
// application, activation notifications delivered by a main loop, and
// activations scheduled on virtual time.
//
// Scene keys: "apps", "front", "activations" (docs/scenes.md).

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/sim/scene.h"
#include "platform/sim/sim_clock.h"
#include "platform/workspace.h"

namespace handrel::sim {

class SimWorkspace : public platform::Workspace {
 public:
  SimWorkspace(const Scene& scene, SimClock& clock);

  std::vector<platform::RunningApp> runningApplications() override;
  std::optional<platform::RunningApp> frontmostApplication() override;
  std::optional<platform::RunningApp> runningApplication(int32_t pid) override;
  std::vector<platform::RunningApp> runningApplications(const std::string& bundleId) override;
  bool unhide(int32_t pid) override;
  bool activate(int32_t pid, uint32_t options) override;
  std::optional<std::string> urlForApplication(const std::string& bundleId) override;
  void openApplication(const std::string& bundlePath, bool activates,
                       std::function<void(const platform::OpenOutcome&)> completion) override;
  void setActivationPolicy(platform::ActivationPolicy policy) override;
  void observeActivations(std::function<void(const platform::ActivationNotification&)> handler) override;
  void runMainLoop() override;

  // Makes an application frontmost and posts the activation notification.
  // With a running main loop, returns once the loop has delivered it.
  void activateApplication(int32_t pid);
  platform::ActivationPolicy ownActivationPolicy();

 private:
  struct App {
    platform::RunningApp info;
  };
  struct Scheduled {
    double at;                // virtual seconds
    std::optional<int32_t> pid;  // absent: a notification without an application
  };

  platform::RunningApp snapshotOf(const App& app) const;  // with "active" filled in
  App* findLocked(int32_t pid);
  void post(platform::ActivationNotification notification);
  void onTime(double now);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<App> apps_;
  int32_t frontPid_ = 0;
  platform::ActivationPolicy ownPolicy_ = platform::ActivationPolicy::Regular;
  std::deque<Scheduled> schedule_;  // by time
  std::function<void(const platform::ActivationNotification&)> handler_;
  std::deque<platform::ActivationNotification> queue_;
  uint64_t posted_ = 0, delivered_ = 0;
  bool loopRunning_ = false;
};

}  // namespace handrel::sim
