#pragma once
// Simulated workspace: the scene's running applications, the front
// application, activation notifications delivered by a main loop,
// activations scheduled on virtual time, and launches of applications known
// by bundle identifier that complete, fail or never complete.
//
// Scene keys: "apps" (with "withholds_content"), "front", "activations",
// "bundle_locations" (docs/scenes.md).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/sim/scene.h"
#include "platform/sim/sim_clock.h"
#include "platform/workspace.h"

namespace handrel::sim {

class SimWorkspace : public platform::Workspace {
 public:
  SimWorkspace(const Scene& scene, SimClock& clock);
  // Joins the completion threads; completions still waiting are dropped.
  ~SimWorkspace() override;
  SimWorkspace(const SimWorkspace&) = delete;
  SimWorkspace& operator=(const SimWorkspace&) = delete;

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

  // Makes an application frontmost and posts the activation notification.
  // With a running main loop, returns once the loop has delivered it.
  void activateApplication(int32_t pid);
  platform::ActivationPolicy ownActivationPolicy();
  // Launches asked for so far (openApplication calls).
  int openCount() const { return opens_.load(); }
  // Blocks until every launch completion started so far has run (tests).
  void drainCompletions();

 private:
  struct App {
    platform::RunningApp info;
    bool withholdsContent = false;
  };
  enum class LaunchOutcome { Completes, Fails, NoApplication, Never };
  // Where an application with a bundle identifier lives, and what opening it
  // does.
  struct Location {
    std::string bundleId;
    std::string path;
    LaunchOutcome outcome = LaunchOutcome::Completes;
    platform::RunningApp launched;  // the process a completed launch starts
    std::string error;
    uint64_t virtualDelayMicros = 0;
    uint64_t realDelayMicros = 0;
  };
  using Completion = std::function<void(const platform::OpenOutcome&)>;
  struct PendingLaunch {
    uint64_t dueMicros;
    Location location;
    Completion completion;
    bool activates;
  };
  struct Scheduled {
    double at;                // virtual seconds
    std::optional<int32_t> pid;  // absent: a notification without an application
  };

  platform::RunningApp snapshotOf(const App& app) const;  // with "active" filled in
  App* findLocked(int32_t pid);
  void post(platform::ActivationNotification notification);
  void onTime(double now);
  void startCompletion(Location location, Completion completion, bool activates, bool joinNow);
  void complete(const Location& location, const Completion& completion, bool activates);

  SimClock& clock_;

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

  std::vector<Location> locations_;
  std::vector<PendingLaunch> pendingLaunches_;  // waiting for virtual time
  std::vector<std::thread> completionThreads_;
  std::condition_variable stopWake_;
  bool stopping_ = false;
  std::atomic<int> opens_{0};
};

}  // namespace handrel::sim
