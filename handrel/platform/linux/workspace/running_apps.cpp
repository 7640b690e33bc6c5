/*
 * Builds application records by grouping the window manager's client windows by pid. Each query
 * reads the client list anew, so records are snapshots and nothing is kept between calls. Every
 * record goes through recordOf, which combines the group's window states, the identity found
 * through its first window and the active pid handed in by the caller.
 */
#include "platform/linux/workspace/running_apps.h"

#include <algorithm>

#include "platform/linux/x11/ewmh.h"

namespace handrel::linux_desktop {
namespace {

bool showsInTaskbar(const ClientWindow& w) {
  return (w.type == WindowType::Normal || w.type == WindowType::Dialog) && !w.states.skipTaskbar;
}

}  // namespace

std::vector<ProcessWindows> processWindows(XConnection& x) {
  std::vector<ProcessWindows> processes;
  for (Window id : clientList(x)) {
    auto window = readClientWindow(x, id, ReadDepth::Geometry);
    if (!window || !window->pid) continue;
    // Looking the pid up among the groups so far keeps first-window order: windows of pids 7, 9, 7
    // give 7 with two windows, then 9 with one.
    auto it = std::find_if(processes.begin(), processes.end(),
                           [&](const ProcessWindows& p) { return p.pid == *window->pid; });
    // Inserting may move the vector's storage, so the iterator is taken again from insert.
    if (it == processes.end()) it = processes.insert(processes.end(), ProcessWindows{*window->pid, {}});
    it->windows.push_back(std::move(*window));
  }
  return processes;
}

std::optional<int32_t> activePid(XConnection& x) {
  auto window = activeWindow(x);
  return window ? windowPid(x, *window) : std::nullopt;
}

platform::RunningApp RunningAppsReader::recordOf(const ProcessWindows& process, std::optional<int32_t> active) {
  platform::RunningApp app;
  app.pid = process.pid;
  // front() needs at least one window; processWindows creates a group only when it has a window to
  // put in it.
  AppIdentity identity = identifier_.identify(x_, process.pid, process.windows.front().id);
  app.bundleId = identity.bundleId;
  app.localizedName = identity.name;
  app.bundlePath = identity.path;
  bool regular = std::any_of(process.windows.begin(), process.windows.end(), showsInTaskbar);
  app.activationPolicy = regular ? platform::ActivationPolicy::Regular : platform::ActivationPolicy::Accessory;
  // An absent active pid equals no number, so without an active window no record is active.
  app.active = active == process.pid;
  app.hidden = std::all_of(process.windows.begin(), process.windows.end(),
                           [](const ClientWindow& w) { return w.states.hidden; });
  return app;
}

std::vector<platform::RunningApp> RunningAppsReader::all() {
  // Read once for the whole list, so at most one record is marked active even if the focus moves
  // meanwhile.
  auto active = activePid(x_);
  std::vector<platform::RunningApp> apps;
  for (const auto& process : processWindows(x_)) apps.push_back(recordOf(process, active));
  return apps;
}

std::optional<platform::RunningApp> RunningAppsReader::byPid(int32_t pid) {
  if (pid <= 0) return std::nullopt;
  for (const auto& process : processWindows(x_))
    if (process.pid == pid) return recordOf(process, activePid(x_));
  return std::nullopt;
}

std::optional<platform::RunningApp> RunningAppsReader::front() {
  auto active = activePid(x_);
  // The active window's process must also own a listed client window, otherwise the result is
  // absent.
  return active ? byPid(*active) : std::nullopt;
}

}  // namespace handrel::linux_desktop
