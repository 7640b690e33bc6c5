#include "platform/linux/workspace/x11_workspace.h"

#include "platform/linux/workspace/activation.h"
#include "platform/linux/workspace/chromium_family.h"
#include "platform/linux/workspace/x11_window_watch.h"

namespace handrel::linux_desktop {
namespace {

constexpr double kActivationWaitSeconds = 1.0;

}  // namespace

X11Workspace::X11Workspace(XConnection& requests, std::unique_ptr<XConnection> mainLoop,
                           AppIdentifier& identifier, double launchWaitSeconds)
    : x_(requests),
      identifier_(identifier),
      apps_(requests, identifier),
      loop_(std::move(mainLoop), identifier),
      launcher_(launchWaitSeconds, x11WindowWatches()) {}

std::vector<platform::RunningApp> X11Workspace::runningApplications() { return apps_.all(); }

std::optional<platform::RunningApp> X11Workspace::frontmostApplication() { return apps_.front(); }

std::optional<platform::RunningApp> X11Workspace::runningApplication(int32_t pid) { return apps_.byPid(pid); }

std::vector<platform::RunningApp> X11Workspace::runningApplications(const std::string& bundleId) {
  std::vector<platform::RunningApp> matching;
  // An empty id would otherwise be turned into ".desktop" and compared as if it were a real one.
  if (bundleId.empty()) return matching;
  for (auto& app : apps_.all())
    if (app.bundleId && *app.bundleId == desktopFileId(bundleId)) matching.push_back(std::move(app));
  return matching;
}

bool X11Workspace::unhide(int32_t pid) { return unhideProcess(x_, pid); }

// The options are ignored: each activation is made the same way.
bool X11Workspace::activate(int32_t pid, uint32_t) { return activateProcess(x_, pid); }

bool X11Workspace::activateAndWait(int32_t pid) { return activateProcessAndWait(x_, pid, kActivationWaitSeconds); }

std::optional<std::string> X11Workspace::urlForApplication(const std::string& bundleId) {
  return identifier_.pathForId(bundleId);
}

void X11Workspace::openApplication(const std::string& bundlePath, bool activates,
                                   std::function<void(const platform::OpenOutcome&)> completion) {
  identifier_.open(launcher_, bundlePath, activates, std::move(completion));
}

// Answered from /proc alone, without the X connection, so the process need not own a window.
bool X11Workspace::withholdsContent(int32_t pid) { return processWithholdsContent(pid); }

// This process shows no windows: no policy to apply.
void X11Workspace::setActivationPolicy(platform::ActivationPolicy) {}

void X11Workspace::observeActivations(std::function<void(const platform::ActivationNotification&)> handler) {
  loop_.setHandler(std::move(handler));
}

void X11Workspace::runMainLoop() { loop_.run(); }

}  // namespace handrel::linux_desktop
