// handrel-sim SCENE.json: the request loop over a simulated desktop.

#include <cstdio>
#include <exception>

#include "channel/request_loop.h"
#include "platform/sim/sim_desktop.h"

// Builds a desktop from the scene named by the single argument and returns the request loop's
// result; wrong usage or a thrown exception prints to stderr and returns 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: handrel-sim SCENE.json\n");
    return 2;
  }
  try {
    static handrel::sim::SimDesktop desktop(handrel::sim::Scene::load(argv[1]));
    return handrel::runHelper(desktop.platform(), desktop.limits());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "handrel-sim: %s\n", e.what());
    return 2;
  }
}
