#pragma once
// In-process test harness: a simulated desktop from a scene, the global
// state created as at start-up, and requests answered as the request loop
// answers them.

#include <memory>
#include <string>

#include "channel/request_loop.h"
#include "channel/startup.h"
#include "globals.h"
#include "platform/sim/sim_desktop.h"

namespace handrel::testing {

class SimHarness {
 public:
  explicit SimHarness(Json scene = Json::object(), std::string sceneDirectory = HANDREL_SCENES_DIR);

  // The reply to one request line, parsed.
  Json call(const Json& request);
  // The raw reply text to one line.
  std::string callLine(const std::string& line);

  sim::SimDesktop& desktop() { return *desktop_; }
  HelperState& state() { return state_; }
  Context& context() { return context_; }

 private:
  std::unique_ptr<sim::SimDesktop> desktop_;
  HelperState state_;
  Context context_;
};

}  // namespace handrel::testing
