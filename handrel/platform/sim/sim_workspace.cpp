#include "platform/sim/sim_workspace.h"

#include <algorithm>
#include <chrono>

namespace handrel::sim {
namespace {

platform::ActivationPolicy policyOf(const std::string& name) {
  if (name == "accessory") return platform::ActivationPolicy::Accessory;
  if (name == "prohibited") return platform::ActivationPolicy::Prohibited;
  return platform::ActivationPolicy::Regular;
}

std::optional<std::string> optionalString(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it != o.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

}  // namespace

SimWorkspace::SimWorkspace(const Scene& scene, SimClock& clock) {
  for (const auto& a : arrayOrEmpty(scene.root, "apps")) {
    App app;
    app.info.pid = static_cast<int32_t>(integerOr(a, "pid", 0));
    app.info.bundleId = optionalString(a, "bundle_id");
    app.info.localizedName = optionalString(a, "name");
    app.info.bundlePath = optionalString(a, "path");
    app.info.activationPolicy = policyOf(stringOr(a, "policy", "regular"));
    app.info.hidden = boolOr(a, "hidden", false);
    apps_.push_back(std::move(app));
  }
  frontPid_ = static_cast<int32_t>(integerOr(scene.root, "front", 0));
  for (const auto& s : arrayOrEmpty(scene.root, "activations")) {
    Scheduled item{numberOr(s, "at_ms", 0) / 1000.0, std::nullopt};
    if (s.contains("pid") && s["pid"].is_number()) item.pid = static_cast<int32_t>(s["pid"].get<int64_t>());
    schedule_.push_back(item);
  }
  std::stable_sort(schedule_.begin(), schedule_.end(),
                   [](const Scheduled& a, const Scheduled& b) { return a.at < b.at; });
  clock.addListener([this](double now) { onTime(now); });
}

platform::RunningApp SimWorkspace::snapshotOf(const App& app) const {
  platform::RunningApp info = app.info;
  info.active = app.info.pid == frontPid_;
  return info;
}

SimWorkspace::App* SimWorkspace::findLocked(int32_t pid) {
  for (auto& app : apps_)
    if (app.info.pid == pid) return &app;
  return nullptr;
}

std::vector<platform::RunningApp> SimWorkspace::runningApplications() {
  std::lock_guard lock(mutex_);
  std::vector<platform::RunningApp> out;
  for (const auto& app : apps_) out.push_back(snapshotOf(app));
  return out;
}

std::optional<platform::RunningApp> SimWorkspace::frontmostApplication() {
  std::lock_guard lock(mutex_);
  if (App* app = findLocked(frontPid_)) return snapshotOf(*app);
  return std::nullopt;
}

std::optional<platform::RunningApp> SimWorkspace::runningApplication(int32_t pid) {
  std::lock_guard lock(mutex_);
  if (App* app = findLocked(pid)) return snapshotOf(*app);
  return std::nullopt;
}

std::vector<platform::RunningApp> SimWorkspace::runningApplications(const std::string& bundleId) {
  std::lock_guard lock(mutex_);
  std::vector<platform::RunningApp> out;
  for (const auto& app : apps_)
    if (app.info.bundleId == bundleId) out.push_back(snapshotOf(app));
  return out;
}

bool SimWorkspace::unhide(int32_t pid) {
  std::lock_guard lock(mutex_);
  App* app = findLocked(pid);
  if (!app) return false;
  app->info.hidden = false;
  return true;
}

bool SimWorkspace::activate(int32_t pid, uint32_t) {
  {
    std::lock_guard lock(mutex_);
    if (!findLocked(pid)) return false;
  }
  activateApplication(pid);
  return true;
}

std::optional<std::string> SimWorkspace::urlForApplication(const std::string&) { return std::nullopt; }

void SimWorkspace::openApplication(const std::string&, bool,
                                   std::function<void(const platform::OpenOutcome&)> completion) {
  completion(platform::OpenOutcome{std::nullopt, std::string("The application cannot be opened.")});
}

void SimWorkspace::setActivationPolicy(platform::ActivationPolicy policy) {
  std::lock_guard lock(mutex_);
  ownPolicy_ = policy;
}

platform::ActivationPolicy SimWorkspace::ownActivationPolicy() {
  std::lock_guard lock(mutex_);
  return ownPolicy_;
}

void SimWorkspace::activateApplication(int32_t pid) {
  std::optional<platform::RunningApp> app;
  {
    std::lock_guard lock(mutex_);
    App* found = findLocked(pid);
    if (!found) return;
    frontPid_ = pid;
    app = snapshotOf(*found);
  }
  post(platform::ActivationNotification{app});
}

void SimWorkspace::post(platform::ActivationNotification notification) {
  std::unique_lock lock(mutex_);
  if (!handler_) return;
  if (!loopRunning_) {
    auto handler = handler_;
    lock.unlock();
    handler(notification);
    return;
  }
  queue_.push_back(std::move(notification));
  uint64_t ticket = ++posted_;
  wake_.notify_all();
  // Deliveries are asynchronous on a real desktop; here the poster waits so
  // that what follows a simulated activation sees its effect.
  wake_.wait_for(lock, std::chrono::seconds(2), [&] { return delivered_ >= ticket; });
}

void SimWorkspace::onTime(double now) {
  std::vector<platform::ActivationNotification> due;
  {
    std::lock_guard lock(mutex_);
    if (!handler_) return;
    while (!schedule_.empty() && schedule_.front().at <= now) {
      Scheduled item = schedule_.front();
      schedule_.pop_front();
      platform::ActivationNotification notification;
      if (item.pid) {
        if (App* app = findLocked(*item.pid)) {
          frontPid_ = *item.pid;
          notification.app = snapshotOf(*app);
        }
      }
      due.push_back(std::move(notification));
    }
  }
  for (auto& notification : due) post(std::move(notification));
}

void SimWorkspace::observeActivations(std::function<void(const platform::ActivationNotification&)> handler) {
  {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  onTime(0);  // activations scheduled at the start are delivered at once
}

void SimWorkspace::runMainLoop() {
  std::unique_lock lock(mutex_);
  loopRunning_ = true;
  for (;;) {
    wake_.wait(lock, [&] { return !queue_.empty(); });
    auto notification = std::move(queue_.front());
    queue_.pop_front();
    auto handler = handler_;
    lock.unlock();
    handler(notification);
    lock.lock();
    ++delivered_;
    wake_.notify_all();
  }
}

}  // namespace handrel::sim
