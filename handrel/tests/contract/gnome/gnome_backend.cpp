// GNOME's Wayland session as a contract-test backend, inside the headless
// session that scripts/desktop/run.sh starts around the test program with
// HANDREL_DESKTOP_SESSION=gnome (the program among the extension's
// callers). The fixture is one application of the project's own
// (fixture_application.h) on Wayland, focused and readable over the
// accessibility bus; the installed applications are the system's. In any
// other session the backend is skipped.

#include <memory>

#include "backend_factory.h"
#include "desktop_app.h"
#include "linux/fixture_application.h"
#include "gnome_shell_reads.h"
#include "platform/linux/session/desktops.h"
#include "platform/linux/session/session_kind.h"

namespace handrel::contract {
namespace {

// Ready once the shell shows its window, it is readable over the
// accessibility bus and focused.
bool readyOnGnome(testing::DesktopApp& app) {
  return testing::waitForShellWindow(app.pid()) && app.waitForAccessible() && testing::activateThroughShell(app.pid());
}

std::unique_ptr<platform::Desktop> openGnome(Fixture fixture) {
  using linux_desktop::SessionKind;
  if (linux_desktop::chooseSession(linux_desktop::processSessionEnvironment()).kind != SessionKind::Gnome)
    return nullptr;
  switch (fixture) {
    case Fixture::Populated:
      if (!fixtureApplication({"GDK_BACKEND=wayland"}, readyOnGnome)) return nullptr;
      break;
  }
  return linux_desktop::openGnomeDesktop();
}

[[maybe_unused]] const bool registered = registerBackend({"gnome", &openGnome});

}  // namespace
}  // namespace handrel::contract
