// The program: the desktop backend this build links, then the request loop
// until the end of standard input.

#include <cstdio>
#include <exception>

#include "channel/helper_process.h"
#include "platform/desktop.h"

int main(int argc, char** argv) {
  std::unique_ptr<handrel::platform::Desktop> desktop;
  try {
    desktop = handrel::platform::openDesktop(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "handrel", e.what());
    return 2;
  }
  return handrel::runHelper(desktop->platform(), desktop->limits());
}
