/*
 * Brings an application forward by two routes, accessibility and the workspace, and reports the
 * outcome of the first.
 */
#include "common/activation.h"

#include "common/attributes.h"

namespace handrel {

std::optional<bool> activateApplication(Context& context, int32_t pid) {
  auto& workspace = context.platform.workspace;
  auto app = workspace.runningApplication(pid);
  if (!app) return std::nullopt;
  if (app->hidden) workspace.unhide(pid);
  auto& accessibility = context.platform.accessibility;
  platform::AxError frontmost = accessibility.setAttribute(
      accessibility.applicationElement(pid), ax::attribute::Frontmost, platform::Number{1, /*isBoolean=*/true});
  // Requested even when the accessibility change failed, so a false result does not mean the
  // application stayed behind.
  workspace.activate(pid, /*options=*/0);
  return frontmost == platform::AxError::Success;
}

}  // namespace handrel
