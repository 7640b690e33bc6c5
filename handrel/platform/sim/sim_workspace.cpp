/*
 * Keeps a scene's applications, front pid and launch table in memory and turns activations into
 * notifications. They reach post from a direct call, a finished launch, or the schedule that
 * onTime walks when the clock moves. Until runMainLoop has started, post runs the handler itself;
 * afterwards it queues the notification and waits for the loop. The mutex is not recursive, so
 * methods release it before calling a handler, a completion or another method that locks.
 */
#include "platform/sim/sim_workspace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

namespace handrel::sim {
namespace {

platform::ActivationPolicy policyOf(const std::string& name) {
  if (name == "accessory") return platform::ActivationPolicy::Accessory;
  if (name == "prohibited") return platform::ActivationPolicy::Prohibited;
  // An unrecognised policy name also ends up here.
  return platform::ActivationPolicy::Regular;
}

uint64_t microsOf(const Json& o, const char* key) {
  double ms = numberOr(o, key, 0);
  // Rounds to whole microseconds, so 1.5 ms gives 1500. Zero and negative delays become 0, which
  // the launch code takes as no delay.
  return ms > 0 ? static_cast<uint64_t>(std::llround(ms * 1000)) : 0;
}

constexpr const char* kDefaultLaunchError = "The application could not be launched.";

}  // namespace

SimWorkspace::SimWorkspace(const Scene& scene, SimClock& clock) : clock_(clock) {
  for (const auto& a : arrayOrEmpty(scene.root, "apps")) {
    App app;
    app.info.pid = static_cast<int32_t>(integerOr(a, "pid", 0));
    app.info.bundleId = optionalString(a, "bundle_id");
    app.info.localizedName = optionalString(a, "name");
    app.info.bundlePath = optionalString(a, "path");
    app.info.activationPolicy = policyOf(stringOr(a, "policy", "regular"));
    app.info.hidden = boolOr(a, "hidden", false);
    app.withholdsContent = boolOr(a, "withholds_content", false);
    apps_.push_back(std::move(app));
  }
  frontPid_ = static_cast<int32_t>(integerOr(scene.root, "front", 0));
  for (const auto& s : arrayOrEmpty(scene.root, "activations")) {
    Scheduled item{numberOr(s, "at_ms", 0) / 1000.0, std::nullopt};
    if (s.contains("pid") && s["pid"].is_number()) item.pid = static_cast<int32_t>(s["pid"].get<int64_t>());
    schedule_.push_back(item);
  }
  // onTime only looks at the front of the schedule, so it must be in time order; the stable sort
  // keeps activations of equal time in scene order.
  std::stable_sort(schedule_.begin(), schedule_.end(),
                   [](const Scheduled& a, const Scheduled& b) { return a.at < b.at; });
  for (const auto& l : arrayOrEmpty(scene.root, "bundle_locations")) {
    Location location;
    location.bundleId = stringOr(l, "bundle_id", "");
    location.path = stringOr(l, "path", "");
    std::string launch = stringOr(l, "launch", "completes");
    location.outcome = launch == "fails"    ? LaunchOutcome::Fails
                       : launch == "no_app" ? LaunchOutcome::NoApplication
                       : launch == "never"  ? LaunchOutcome::Never
                                            : LaunchOutcome::Completes;
    location.launched.pid = static_cast<int32_t>(integerOr(l, "pid", 0));
    location.launched.bundleId = location.bundleId;
    location.launched.localizedName = optionalString(l, "name");
    location.launched.bundlePath = location.path;
    location.error = stringOr(l, "error", kDefaultLaunchError);
    location.virtualDelayMicros = microsOf(l, "delay_ms");
    location.realDelayMicros = microsOf(l, "real_delay_ms");
    locations_.push_back(std::move(location));
  }
  // Registered last because the callback works on the schedule filled above. It captures this
  // object, so the clock must not call it after destruction.
  clock.addListener([this](double now) { onTime(now); });
}

SimWorkspace::~SimWorkspace() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pendingLaunches_.clear();
    // Taking the threads out lets them be joined without the mutex, which they need in order to
    // finish; joining under it would deadlock. Since the stop flag is set under the same lock,
    // startCompletion adds no thread after this swap.
    threads.swap(completionThreads_);
  }
  // Threads still sitting out a real delay wake here and end without running their completion.
  stopWake_.notify_all();
  for (auto& thread : threads) thread.join();
}

platform::RunningApp SimWorkspace::snapshotOf(const App& app) const {
  platform::RunningApp info = app.info;
  // Derived from the front pid at each read instead of being stored, so the caller must hold the
  // mutex.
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

bool SimWorkspace::withholdsContent(int32_t pid) {
  std::lock_guard lock(mutex_);
  const App* app = findLocked(pid);
  return app && app->withholdsContent;
}

std::optional<std::string> SimWorkspace::urlForApplication(const std::string& bundleId) {
  std::lock_guard lock(mutex_);
  for (const auto& location : locations_)
    if (location.bundleId == bundleId) return location.path;
  return std::nullopt;
}

void SimWorkspace::openApplication(const std::string& bundlePath, bool activates, Completion completion) {
  ++opens_;
  Location location;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(locations_.begin(), locations_.end(),
                           [&](const Location& l) { return l.path == bundlePath; });
    if (it != locations_.end()) {
      // A copy, because the table entry must survive for later opens while this one is moved into
      // the launch.
      location = *it;
    } else {
      location.outcome = LaunchOutcome::Fails;
      location.error = kDefaultLaunchError;
    }
    if (location.outcome == LaunchOutcome::Never) return;  // the completion is dropped unrun
    if (location.virtualDelayMicros > 0) {
      // Braced initialisers are evaluated left to right, so the delay is read before the location
      // is moved away. An open at 2000000 with a delay of 500000 falls due at 2500000.
      pendingLaunches_.push_back(PendingLaunch{clock_.nowMicros() + location.virtualDelayMicros,
                                               std::move(location), std::move(completion), activates});
      return;
    }
  }
  startCompletion(std::move(location), std::move(completion), activates, /*joinNow=*/false);
}

void SimWorkspace::startCompletion(Location location, Completion completion, bool activates, bool joinNow) {
  auto run = [this, location = std::move(location), completion = std::move(completion), activates] {
    if (location.realDelayMicros > 0) {
      std::unique_lock lock(mutex_);
      // True means stopping, and the launch is abandoned; a timeout means the delay has passed and
      // the launch goes on. The lock ends with this block, because complete takes it again.
      if (stopWake_.wait_for(lock, std::chrono::microseconds(location.realDelayMicros), [&] { return stopping_; }))
        return;
    }
    complete(location, completion, activates);
  };
  if (joinNow) {
    // The caller blocks until the completion has run, so it must not hold the mutex.
    std::thread(std::move(run)).join();
    return;
  }
  std::lock_guard lock(mutex_);
  // The destructor has already collected the threads to join, so one added now would be left
  // unjoined.
  if (stopping_) return;
  completionThreads_.emplace_back(std::move(run));
}

void SimWorkspace::complete(const Location& location, const Completion& completion, bool activates) {
  switch (location.outcome) {
    case LaunchOutcome::Completes: {
      {
        std::lock_guard lock(mutex_);
        // A pid that is already running keeps its entry and current state instead of being listed
        // twice.
        if (!findLocked(location.launched.pid)) apps_.push_back(App{location.launched});
      }
      // Activating before the completion means the completion already finds the application in
      // front.
      if (activates) activateApplication(location.launched.pid);
      completion(platform::OpenOutcome{location.launched.pid, std::nullopt});
      break;
    }
    case LaunchOutcome::Fails:
      completion(platform::OpenOutcome{std::nullopt, location.error});
      break;
    case LaunchOutcome::NoApplication:
    case LaunchOutcome::Never:
      // Neither a pid nor an error is set. Never does not get this far from openApplication, which
      // returns early for it.
      completion(platform::OpenOutcome{});
      break;
  }
}

void SimWorkspace::drainCompletions() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Covers only threads started before this point; launches still waiting for virtual time are
    // not among them.
    threads.swap(completionThreads_);
  }
  for (auto& thread : threads) thread.join();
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
    // The front pid changes before the snapshot and under the same lock, so the notification shows
    // the application as active.
    frontPid_ = pid;
    app = snapshotOf(*found);
  }
  post(platform::ActivationNotification{app});
}

void SimWorkspace::post(platform::ActivationNotification notification) {
  std::unique_lock lock(mutex_);
  if (!handler_) return;
  if (!loopRunning_) {
    // The handler is copied and the lock released first, so that it can call back into the
    // workspace without deadlock.
    auto handler = handler_;
    lock.unlock();
    handler(notification);
    return;
  }
  queue_.push_back(std::move(notification));
  // The queue is first in, first out, so a delivered count that reaches this number means this
  // notification has been handled. With two posted before, the ticket is 3 and the wait lasts
  // until three are delivered, or until the time limit ends it.
  uint64_t ticket = ++posted_;
  wake_.notify_all();
  // Deliveries are asynchronous on a real desktop; here the poster waits so
  // that what follows a simulated activation sees its effect.
  wake_.wait_for(lock, std::chrono::seconds(2), [&] { return delivered_ >= ticket; });
}

void SimWorkspace::onTime(double now) {
  std::vector<PendingLaunch> dueLaunches;
  {
    std::lock_guard lock(mutex_);
    uint64_t nowMicros = static_cast<uint64_t>(std::llround(now * 1e6));
    auto isDue = [&](const PendingLaunch& p) { return p.dueMicros <= nowMicros; };
    // Copying and erasing under one lock with the same test hands each due launch over exactly
    // once.
    std::copy_if(pendingLaunches_.begin(), pendingLaunches_.end(), std::back_inserter(dueLaunches), isDue);
    std::erase_if(pendingLaunches_, isDue);
  }
  // A launch that falls due completes on its own thread before the clock's
  // advance returns, so what follows the advance sees its effect.
  for (auto& p : dueLaunches) startCompletion(std::move(p.location), std::move(p.completion), p.activates, true);

  std::vector<platform::ActivationNotification> due;
  {
    std::lock_guard lock(mutex_);
    // Without a handler the schedule is left untouched, so its activations wait for a later call
    // instead of being lost.
    if (!handler_) return;
    while (!schedule_.empty() && schedule_.front().at <= now) {
      Scheduled item = schedule_.front();
      schedule_.pop_front();
      platform::ActivationNotification notification;
      // An unknown pid leaves the front application alone and still produces a notification, one
      // without an application.
      if (item.pid) {
        if (App* app = findLocked(*item.pid)) {
          frontPid_ = *item.pid;
          notification.app = snapshotOf(*app);
        }
      }
      due.push_back(std::move(notification));
    }
  }
  // Every due entry has been applied by now. If pids 10 and 20 fall due together, the first
  // notification shows 10 as active although the workspace already has 20 in front.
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
    // Counted only after the handler has returned, so a waiting poster sees its effects. Posters
    // and this loop share one condition variable, hence the wake-up for all.
    ++delivered_;
    wake_.notify_all();
  }
}

}  // namespace handrel::sim
