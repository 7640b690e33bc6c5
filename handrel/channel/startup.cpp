/*
 * Sets the long-lived state to its starting values and keeps a two-step history of front
 * applications.
 */
#include "channel/startup.h"

namespace handrel {

void initializeState(platform::Platform& platform, HelperState& state) {
  state.source = platform.events.createSource(platform::EventSourceState::Private);
  state.installedCache.reset();
  state.activeFrontPid = 0;
  state.previousFrontPid = 0;
  state.snapshot.clear();
  state.found.clear();
}

void observeActivation(HelperState& state, const platform::ActivationNotification& notification) {
  if (!notification.app) return;
  // The old front pid must be saved before it is overwritten: with front 10, activating 20 leaves
  // previous 10.
  state.previousFrontPid.store(state.activeFrontPid.load());
  state.activeFrontPid.store(notification.app->pid);
}

}  // namespace handrel
