/*
 * Constructs the simulated services from one scene, hands the shared clock to those that take it,
 * and gathers them into one platform object.
 */
#include "platform/sim/sim_desktop.h"

namespace handrel::sim {
namespace {

platform::Limits limitsOf(const Scene& scene) {
  const Json& limits = objectOrEmpty(scene.root, "limits");
  platform::Limits out;
  // A missing key keeps the default through the round trip to milliseconds; 500 gives 0.5 seconds.
  out.launchWaitSeconds = numberOr(limits, "launch_wait_ms", out.launchWaitSeconds * 1000) / 1000;
  out.asyncWaitSeconds = numberOr(limits, "async_wait_ms", out.asyncWaitSeconds * 1000) / 1000;
  return out;
}

}  // namespace

// Members initialise in declaration order, so the clock and bundles must stay declared before
// their users.
SimDesktop::SimDesktop(const Scene& scene)
    : clock(numberOr(objectOrEmpty(scene.root, "clock"), "wall_start", 1.7e9)),
      accessibility(scene, clock),
      events(scene, clock),
      workspace(scene, clock),
      bundles(scene),
      catalogue(bundles),
      windowServer(scene),
      screenCapture(scene),
      textRecognizer(scene),
      limits_(limitsOf(scene)),
      platform_{clock, accessibility, events, workspace, catalogue, windowServer, screenCapture, textRecognizer} {}

}  // namespace handrel::sim
