// The Linux desktop as a contract-test backend, inside the headless desktop
// that scripts/desktop/run.sh starts around the test program. The fixture is
// one application of the project's own (a GTK window with a desktop entry,
// so it has a bundle identifier), frontmost and readable over the
// accessibility bus; the installed applications are the system's. The
// application is started with the first desktop and ended by its pid when
// the program exits.

#include <cstdlib>
#include <memory>
#include <optional>

#include "backend_factory.h"
#include "desktop_app.h"
#include "desktop_entries.h"
#include "desktop_windows.h"
#include "platform/linux/linux_desktop.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::contract {
namespace {

constexpr char kFixtureId[] = "handrel-contract-fixture";

// The fixture's application, started once: nullptr when it does not show up
// ready (the reason is printed).
testing::DesktopApp* fixtureApplication() {
  static std::unique_ptr<testing::DesktopApp> app = [] {
    const std::vector<std::string> argv = testing::testWindowArgv(
        {"--wm-class", kFixtureId, "--title", kFixtureId, "--color", "#3366cc", "--geometry", "400x300+200+150"});
    testing::installDesktopEntry(testing::TestDesktopEntry{kFixtureId, "Contract fixture", argv, kFixtureId});
    auto started = std::make_unique<testing::DesktopApp>(argv);
    const auto inFront = [&] { return testing::activeWindowPid() == started->pid(); };
    if (!started->waitForWindow() || !started->waitForAccessible() || !testing::waitUntil(inFront, 10)) {
      ADD_FAILURE() << "the fixture application did not come up ready";
      return std::unique_ptr<testing::DesktopApp>();
    }
    return started;
  }();
  return app.get();
}

std::unique_ptr<platform::Desktop> openLinuxDesktop(Fixture fixture) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  switch (fixture) {
    case Fixture::Populated:
      if (!fixtureApplication()) return nullptr;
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
