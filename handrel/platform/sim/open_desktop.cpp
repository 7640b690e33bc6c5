// The simulated desktop as a program's backend: one argument, the scene file.

#include "platform/desktop.h"
#include "platform/platform_error.h"
#include "platform/sim/sim_desktop.h"

namespace handrel::platform {

std::unique_ptr<Desktop> openDesktop(int argc, char** argv) {
  if (argc != 2) throw PlatformError("usage: handrel-sim SCENE.json");
  return std::make_unique<sim::SimDesktop>(sim::Scene::load(argv[1]));
}

}  // namespace handrel::platform
