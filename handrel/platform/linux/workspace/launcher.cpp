#include "platform/linux/workspace/launcher.h"

#include <glib.h>

#include <chrono>

#include "platform/linux/workspace/process_info.h"

namespace handrel::linux_desktop {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

Launcher::~Launcher() {
  std::list<Watcher> watchers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The list is emptied under the lock and joined after it: a watcher must lock mutex_ to see
    // stopping_ and to mark itself finished, so joining while holding it would deadlock.
    watchers.swap(watchers_);
  }
  stopWake_.notify_all();
  for (auto& watcher : watchers) watcher.thread.join();
}

std::list<Launcher::Watcher> Launcher::takeFinished() {
  std::list<Watcher> finished;
  for (auto it = watchers_.begin(); it != watchers_.end();) {
    // The successor is read before the splice, which moves this node into the other list and would
    // lead the loop there.
    auto next = std::next(it);
    if (it->finished) finished.splice(finished.end(), watchers_, it);
    it = next;
  }
  return finished;
}

size_t Launcher::watchersHeld() {
  std::list<Watcher> finished;
  size_t held = 0;
  {
    std::lock_guard lock(mutex_);
    finished = takeFinished();
    held = watchers_.size();
  }
  for (auto& watcher : finished) watcher.thread.join();
  return held;
}

void Launcher::launch(const LaunchCommand& command, bool activates, Completion completion) {
  const auto& argv = command.argv;
  if (argv.empty()) {
    completion(platform::OpenOutcome{std::nullopt, "the desktop entry names no program"});
    return;
  }
  std::vector<char*> args;
  // GLib takes non-const pointers. They point into the command's own strings, which stay alive
  // until g_spawn_async returns.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Without DO_NOT_REAP_CHILD, GLib starts the program through an
  // intermediate child that exits at once: the program is nobody's zombie.
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL |
                                        G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  GPid pid = 0;
  GError* error = nullptr;
  const char* folder = command.workingDirectory.empty() ? nullptr : command.workingDirectory.c_str();
  if (!g_spawn_async(folder, args.data(), nullptr, flags, nullptr, nullptr, &pid, &error)) {
    std::string message = error ? error->message : "the program could not be started";
    if (error) g_error_free(error);
    completion(platform::OpenOutcome{std::nullopt, message});
    return;
  }
  std::list<Watcher> finished;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    finished = takeFinished();
    // The new watcher marks itself finished under the lock held here, so it
    // cannot do so before its thread is stored; list nodes do not move.
    Watcher* watcher = &watchers_.emplace_back();
    watcher->thread = std::thread([this, watcher, pid, activates, completion = std::move(completion)] {
      // Runs without the lock, since watch takes mutex_ itself and the completion may take long.
      watch(static_cast<int32_t>(pid), activates, completion);
      std::lock_guard lock(mutex_);
      watcher->finished = true;
    });
  }
  for (auto& old : finished) old.thread.join();
}

void Launcher::watch(int32_t pid, bool activates, const Completion& completion) {
  auto windows = openWatch_ ? openWatch_() : nullptr;
  if (!windows) {
    completion(platform::OpenOutcome{pid, std::nullopt});
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(windowWaitSeconds_);
  for (;;) {
    if (windows->hasWindow(pid)) {
      if (activates) windows->activate(pid);
      completion(platform::OpenOutcome{pid, std::nullopt});
      return;
    }
    if (!processRunning(pid)) {
      completion(platform::OpenOutcome{std::nullopt, "the application ended before it showed a window"});
      return;
    }
    std::unique_lock lock(mutex_);
    if (stopWake_.wait_for(lock, kPollInterval, [&] { return stopping_; })) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
  }
}

}  // namespace handrel::linux_desktop
