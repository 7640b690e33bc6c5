/*
 * Keeps one connection to the shell for the whole test program and polls the window list through
 * it. The first call connects, and later calls reuse that client.
 */
#include "capture_shell.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/gnome/capture/gnome_capture_sources.h"
#include "wait_until.h"

namespace handrel::testing {

linux_desktop::ShellClient& captureShell() {
  static std::unique_ptr<linux_desktop::ShellClient> shell = [] {
    std::string error;
    auto client = linux_desktop::ShellClient::connect(error);
    if (!client) {
      std::fprintf(stderr, "no client of GNOME's shell: %s\n", error.c_str());
      std::abort();
    }
    return client;
  }();
  return *shell;
}

std::optional<linux_desktop::CastWindow> waitForCastWindow(pid_t pid, double seconds) {
  std::optional<linux_desktop::CastWindow> found;
  waitUntil(
      [&] {
        // A window list that fails counts as an empty one, so the poll goes on until `seconds`
        // have passed. A frame of width 0 is passed over too.
        for (const auto& window : captureShell().windows().value_or(std::vector<linux_desktop::ShellWindow>{}))
          if (window.pid == pid && window.shown && window.frame.width > 0) {
            found = linux_desktop::castWindowOf(window);
            return true;
          }
        return false;
      },
      seconds);
  return found;
}

}  // namespace handrel::testing
