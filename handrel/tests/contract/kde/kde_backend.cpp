// KDE Plasma's Wayland session as a contract-test backend, inside the
// headless KWin session that scripts/desktop/run.sh starts around the test
// program (HANDREL_DESKTOP_SESSION=kde). The fixture is one application of
// the project's own, a GTK window on Wayland whose application id names a
// desktop entry (so it has a bundle identifier), frontmost and readable over
// the accessibility bus; the installed applications are the system's. The
// application is started with the first desktop and ended by its pid when
// the program exits. In any other session the backend is skipped.

#include <memory>
#include <optional>

#include "backend_factory.h"
#include "desktop_app.h"
#include "desktop_entries.h"
#include "platform/linux/session/desktops.h"
#include "platform/linux/session/session_kind.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::contract {
namespace {

constexpr char kFixtureId[] = "handrel-contract-fixture";

bool windowListed(platform::Platform& platform, pid_t pid) {
  auto list = platform.windowServer.windowInfoList(platform::window_list_option::OnScreenOnly, 0);
  if (!list) return false;
  for (const Json& window : *list)
    if (window.value(platform::window_info::OwnerPid, Json()) == pid) return true;
  return false;
}

bool inFront(platform::Platform& platform, pid_t pid) {
  auto front = platform.workspace.frontmostApplication();
  return front && front->pid == pid;
}

// The fixture's application, started once: nullptr when it does not show up
// ready (the reason is printed).
testing::DesktopApp* fixtureApplication() {
  static std::unique_ptr<testing::DesktopApp> app = [] {
    const std::vector<std::string> argv = testing::testWindowArgv(
        {"--app-id", kFixtureId, "--title", kFixtureId, "--color", "#3366cc", "--geometry", "400x300+200+150"});
    testing::installDesktopEntry(testing::TestDesktopEntry{kFixtureId, "Contract fixture", argv, ""});
    auto started = std::make_unique<testing::DesktopApp>(argv);
    auto desktop = linux_desktop::openKdeDesktop();
    platform::Platform& platform = desktop->platform();
    const pid_t pid = started->pid();
    // KWin gives a new window the focus; a second request covers the case
    // where something else took it first.
    const bool ready = testing::waitUntil([&] { return windowListed(platform, pid); }) && started->waitForAccessible() &&
                       (testing::waitUntil([&] { return inFront(platform, pid); }, 5) ||
                        (platform.workspace.activate(pid, 0) && testing::waitUntil([&] { return inFront(platform, pid); }, 10)));
    if (!ready) {
      ADD_FAILURE() << "the fixture application did not come up ready";
      return std::unique_ptr<testing::DesktopApp>();
    }
    return started;
  }();
  return app.get();
}

std::unique_ptr<platform::Desktop> openKde(Fixture fixture) {
  using namespace linux_desktop;
  if (chooseSession(processSessionEnvironment()).kind != SessionKind::Kde) return nullptr;
  switch (fixture) {
    case Fixture::Populated:
      if (!fixtureApplication()) return nullptr;
      break;
  }
  return openKdeDesktop();
}

[[maybe_unused]] const bool registered = registerBackend({"kde", &openKde});

}  // namespace
}  // namespace handrel::contract
