#include "apps/launch.h"

#include <memory>

#include "accessibility/attributes.h"
#include "apps/launch_hand_over.h"
#include "channel/helper_error.h"

namespace handrel {

std::optional<bool> activateApplication(Context& context, int32_t pid) {
  auto& workspace = context.platform.workspace;
  auto app = workspace.runningApplication(pid);
  if (!app) return std::nullopt;
  if (app->hidden) workspace.unhide(pid);
  auto& accessibility = context.platform.accessibility;
  platform::AxError frontmost = accessibility.setAttribute(
      accessibility.applicationElement(pid), ax::attribute::Frontmost, platform::Number{1, /*isBoolean=*/true});
  workspace.activate(pid, /*options=*/0);
  return frontmost == platform::AxError::Success;
}

bool activate(Context& context, int32_t pid) { return activateApplication(context, pid).value_or(false); }

int32_t launch(Context& context, const std::string& bundleId) {
  auto& workspace = context.platform.workspace;
  auto running = workspace.runningApplications(bundleId);
  if (!running.empty()) {
    int32_t pid = running.front().pid;
    activateApplication(context, pid);
    return pid;
  }
  auto location = workspace.urlForApplication(bundleId);
  if (!location) throw HelperError("app_not_found", "앱을 찾지 못함: " + bundleId);

  auto handOver = std::make_shared<LaunchHandOver>();
  workspace.openApplication(*location, /*activates=*/true, [handOver](const platform::OpenOutcome& outcome) {
    handOver->complete(outcome.pid.value_or(0), outcome.error);
  });
  handOver->waitFor(context.limits.launchWaitSeconds);
  if (auto error = handOver->error()) throw HelperError("launch_failed", *error);
  return handOver->pid();
}

}  // namespace handrel
