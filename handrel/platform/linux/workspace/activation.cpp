#include "platform/linux/workspace/activation.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/window_server/client_window.h"
#include "platform/linux/workspace/running_apps.h"
#include "platform/linux/x11/ewmh.h"
#include "platform/linux/x11/stacking.h"

namespace handrel::linux_desktop {
namespace {

// How often a wait for the window manager looks again.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

std::vector<ClientWindow> windowsOf(XConnection& x, int32_t pid) {
  std::vector<ClientWindow> windows;
  if (pid <= 0) return windows;
  for (Window id : clientsFrontToBack(x)) {
    auto window = readClientWindow(x, id, ReadDepth::Geometry);
    if (window && window->pid == pid) windows.push_back(std::move(*window));
  }
  return windows;
}

bool isNormal(const ClientWindow& w) { return w.type == WindowType::Normal || w.type == WindowType::Dialog; }

}  // namespace

bool activateProcess(XConnection& x, int32_t pid) {
  auto windows = windowsOf(x, pid);
  if (windows.empty()) return false;
  const ClientWindow* target = &windows.front();
  for (const auto& w : windows) {
    if (isNormal(w)) {
      target = &w;
      break;
    }
  }
  requestActivation(x, target->id, activeWindow(x).value_or(None));
  return true;
}

bool activateProcessAndWait(XConnection& x, int32_t pid, double seconds) {
  if (activePid(x) == pid) return true;
  if (!activateProcess(x, pid)) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Looked at before the deadline, so even a wait of 0 seconds checks once after the request.
    if (activePid(x) == pid) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool unhideProcess(XConnection& x, int32_t pid) {
  auto windows = windowsOf(x, pid);
  if (windows.empty()) return false;
  // The list is front to back, so walking it in reverse asks for the frontmost window last. A
  // process with windows but none minimised still gives true.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (it->states.hidden) requestActivation(x, it->id, activeWindow(x).value_or(None));
  return true;
}

}  // namespace handrel::linux_desktop
