// KDE Plasma's Wayland session as a contract-test backend, inside the
// headless KWin session that scripts/desktop/run.sh starts around the test
// program with HANDREL_DESKTOP_SESSION=kde. The fixture is one application
// of the project's own (fixture_application.h) on Wayland, frontmost and
// readable over the accessibility bus; the installed applications are the
// system's. In any other session the backend is skipped.

#include <memory>

#include "backend_factory.h"
#include "desktop_app.h"
#include "linux/fixture_application.h"
#include "platform/linux/session/desktops.h"
#include "platform/linux/session/session_kind.h"
#include "wait_until.h"

namespace handrel::contract {
namespace {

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

// Ready once KWin lists its window, it is readable over the accessibility
// bus and in front: KWin gives a new window the focus, and a request covers
// the case where something else took it first.
bool readyOnKde(testing::DesktopApp& app) {
  auto desktop = linux_desktop::openKdeDesktop();
  platform::Platform& platform = desktop->platform();
  const pid_t pid = app.pid();
  return testing::waitUntil([&] { return windowListed(platform, pid); }) && app.waitForAccessible() &&
         (testing::waitUntil([&] { return inFront(platform, pid); }, 5) ||
          (platform.workspace.activate(pid, 0) && testing::waitUntil([&] { return inFront(platform, pid); }, 10)));
}

std::unique_ptr<platform::Desktop> openKde(Fixture fixture) {
  using linux_desktop::SessionKind;
  if (linux_desktop::chooseSession(linux_desktop::processSessionEnvironment()).kind != SessionKind::Kde)
    return nullptr;
  switch (fixture) {
    case Fixture::Populated:
      if (!fixtureApplication({"GDK_BACKEND=wayland"}, readyOnKde)) return nullptr;
      break;
  }
  return linux_desktop::openKdeDesktop();
}

[[maybe_unused]] const bool registered = registerBackend({"kde", &openKde});

}  // namespace
}  // namespace handrel::contract
