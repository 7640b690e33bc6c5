/*
 * Builds a simulated desktop from a JSON scene, initialises a helper state against its platform,
 * and answers request lines through one context that spans both.
 */
#include "sim_harness.h"

namespace handrel::testing {

SimHarness::SimHarness(Json scene, std::string sceneDirectory)
    : desktop_(std::make_unique<sim::SimDesktop>(sim::Scene::fromJson(std::move(scene), std::move(sceneDirectory)))),
      context_{desktop_->platform(), state_, desktop_->limits()} {
  initializeState(desktop_->platform(), state_);
}

std::string SimHarness::callLine(const std::string& line) { return replyLine(context_, line); }

Json SimHarness::call(const Json& request) { return Json::parse(callLine(request.dump())); }

}  // namespace handrel::testing
