// The simulated desktop as a contract-test backend: the fixture is the demo
// scene.

#include "backend_factory.h"
#include "platform/sim/sim_desktop.h"

namespace handrel::contract {
namespace {

std::unique_ptr<platform::Desktop> openSimDesktop(Fixture fixture) {
  switch (fixture) {
    case Fixture::Populated:
      return std::make_unique<sim::SimDesktop>(sim::Scene::load(HANDREL_EXAMPLES_DIR "/scenes/demo.json"));
  }
  return nullptr;
}

[[maybe_unused]] const bool registered = registerBackend({"sim", &openSimDesktop});

}  // namespace
}  // namespace handrel::contract
