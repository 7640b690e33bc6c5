// The Linux desktop as a program's backend: no arguments; the X display named
// by DISPLAY.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop.h"
#include "platform/linux/linux_desktop.h"
#include "platform/platform_error.h"

namespace handrel::platform {

// argv[0] is the program's name, so an argc of 1 means no arguments. An extra argument throws,
// whereas a missing or unreachable display still gives a desktop, one whose services refuse.
std::unique_ptr<Desktop> openDesktop(int argc, char** argv) {
  if (argc > 1) throw PlatformError("usage: handrel (no arguments; the display is taken from DISPLAY)");
  (void)argv;
  const char* display = std::getenv("DISPLAY");
  std::string reason;
  if (!display || !*display) {
    reason = "no X display: DISPLAY is not set";
  } else {
    auto requests = linux_desktop::XConnection::open();
    // The second connection is tried only when the first one opened; if either is missing, the one
    // that did open is closed at the end of this block.
    auto mainLoop = requests ? linux_desktop::XConnection::open() : nullptr;
    if (requests && mainLoop) return std::make_unique<linux_desktop::LinuxDesktop>(std::move(requests), std::move(mainLoop));
    reason = std::string("cannot open the X display ") + display;
  }
  std::fprintf(stderr, "handrel: %s; every desktop service answers as refused\n", reason.c_str());
  return std::make_unique<linux_desktop::LinuxDesktop>(reason);
}

}  // namespace handrel::platform
