// The Linux X11 desktop as a contract-test backend, inside the headless
// desktop that scripts/desktop/run.sh starts around the test program. The
// fixture is one application of the project's own (fixture_application.h),
// frontmost and readable over the accessibility bus; the installed
// applications are the system's. In any other session the backend is
// skipped.

#include <memory>
#include <optional>

#include "backend_factory.h"
#include "desktop_app.h"
#include "desktop_windows.h"
#include "fixture_application.h"
// Before Xlib, whose None macro would clash with SessionKind::None.
#include "platform/linux/session/session_kind.h"
#include "platform/linux/linux_desktop.h"
#include "wait_until.h"

namespace handrel::contract {
namespace {

// Ready once its window is managed, readable over the accessibility bus
// and active.
bool readyOnX11(testing::DesktopApp& app) {
  const auto inFront = [&] { return testing::activeWindowPid() == app.pid(); };
  return app.waitForWindow() && app.waitForAccessible() && testing::waitUntil(inFront, 10);
}

std::unique_ptr<platform::Desktop> openLinuxDesktop(Fixture fixture) {
  // An X11 session only (a Wayland session's Xwayland is not the desktop).
  using linux_desktop::SessionKind;
  if (linux_desktop::chooseSession(linux_desktop::processSessionEnvironment()).kind != SessionKind::X11)
    return nullptr;
  switch (fixture) {
    case Fixture::Populated:
      if (!fixtureApplication({}, readyOnX11)) return nullptr;
      break;
  }
  auto requests = linux_desktop::XConnection::open();
  auto mainLoop = requests ? linux_desktop::XConnection::open() : nullptr;
  if (!requests || !mainLoop) return nullptr;
  return std::make_unique<linux_desktop::LinuxDesktop>(std::move(requests), std::move(mainLoop));
}

[[maybe_unused]] const bool registered = registerBackend({"linux", &openLinuxDesktop});

}  // namespace
}  // namespace handrel::contract
