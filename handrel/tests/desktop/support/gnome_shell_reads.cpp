#include "gnome_shell_reads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wait_until.h"

namespace handrel::testing {

linux_desktop::ShellClient* shellClient() {
  static std::unique_ptr<linux_desktop::ShellClient> client = [] {
    std::string error;
    auto connected = linux_desktop::ShellClient::connect(error);
    if (!connected) ADD_FAILURE() << error;
    return connected;
  }();
  return client.get();
}

std::vector<linux_desktop::ShellWindow> shellWindowsOfPid(pid_t pid) {
  std::vector<linux_desktop::ShellWindow> own;
  auto* shell = shellClient();
  auto windows = shell ? shell->windows() : std::nullopt;
  if (!windows) return own;
  for (auto& w : *windows)
    if (w.pid == pid) own.push_back(std::move(w));
  return own;
}

std::optional<linux_desktop::ShellWindow> waitForShellWindow(pid_t pid, double seconds) {
  std::optional<linux_desktop::ShellWindow> found;
  waitUntil(
      [&] {
        for (auto& w : shellWindowsOfPid(pid))
          if (w.type == linux_desktop::MetaWindowType::Normal && w.shown) found = std::move(w);
        return found.has_value();
      },
      seconds);
  return found;
}

std::optional<pid_t> shellFocusedPid() {
  auto* shell = shellClient();
  auto focus = shell ? shell->focus() : std::nullopt;
  if (!focus || focus->pid <= 0) return std::nullopt;
  return focus->pid;
}

bool activateThroughShell(pid_t pid, double seconds) {
  auto* shell = shellClient();
  auto windows = shellWindowsOfPid(pid);
  if (!shell || windows.empty()) return false;
  shell->activateWindow(windows.front().id);
  return waitUntil([&] { return shellFocusedPid() == pid; }, seconds);
}

}  // namespace handrel::testing
