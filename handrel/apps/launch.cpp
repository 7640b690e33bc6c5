/*
 * Brings an application forward, opening it first if no instance runs. The opening completes
 * through a callback that shares a hand-over object with the waiting thread.
 */
#include "apps/launch.h"

#include <memory>

#include "apps/launch_hand_over.h"
#include "common/activation.h"
#include "wire/errors.h"

namespace handrel {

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
  if (!location) throw errors::appNotFound(bundleId);

  auto handOver = std::make_shared<LaunchHandOver>();
  // The callback holds its own shared pointer, so it can still run after launch has returned.
  workspace.openApplication(*location, /*activates=*/true, [handOver](const platform::OpenOutcome& outcome) {
    handOver->complete(outcome.pid.value_or(0), outcome.error);
  });
  handOver->waitFor(context.limits.launchWaitSeconds);
  // After a timeout neither cell is set, so this passes and the pid is 0.
  if (auto error = handOver->error()) throw errors::launchFailed(*error);
  return handOver->pid();
}

}  // namespace handrel
