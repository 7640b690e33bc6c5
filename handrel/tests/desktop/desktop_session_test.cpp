// The headless desktop that scripts/desktop/run.sh starts around these tests,
// and the support every desktop test relies on: real applications started,
// their windows and accessible trees waited for, and ended by pid.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "desktop_app.h"
#include "desktop_windows.h"
#include "test_apps.h"

namespace handrel::testing {
namespace {

TEST(DesktopSession, ServerHasTheExtensionsAndSizeTheBackendNeeds) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  // The memory backend keeps GSettings changes inside each process, so nothing is written to the
  // user's stored settings. An unset variable fails this check without a crash, as EXPECT_STREQ
  // accepts null.
  EXPECT_STREQ(std::getenv("GSETTINGS_BACKEND"), "memory");
  auto screen = defaultScreen();
  ASSERT_TRUE(screen.has_value());
  EXPECT_EQ(screen->width, 1280);
  EXPECT_EQ(screen->height, 800);
  EXPECT_EQ(screen->depth, 24);
  // EXPECT lets the loop go on, so one run names each missing extension.
  for (const char* extension : {"Composite", "RANDR", "MIT-SHM", "XTEST", "XInputExtension"}) {
    EXPECT_TRUE(serverHasExtension(extension)) << extension;
  }
}

TEST(DesktopSession, ApplicationWindowIsFoundByPidAndEndsWithStop) {
  DesktopApp terminal(terminalArgv("session-test"));
  unsigned long window = terminal.waitForWindow();
  ASSERT_NE(window, 0u) << "xterm showed no window";
  auto frame = clientWindowFrame(window);
  ASSERT_TRUE(frame.has_value());
  EXPECT_GT(frame->width, 0);
  EXPECT_GT(frame->height, 0);
  // Read before stop(), so that the last check can ask for the windows of a process that has
  // ended.
  pid_t pid = terminal.pid();
  EXPECT_TRUE(terminal.stop());
  EXPECT_FALSE(terminal.running());
  EXPECT_TRUE(viewableClientWindowsOfPid(pid).empty());
}

TEST(DesktopSession, GtkApplicationJoinsTheAccessibilityBus) {
  DesktopApp factory(widgetFactoryArgv());
  // The window is required first, so that an application that never showed is not reported as one
  // missing from the accessibility bus.
  ASSERT_NE(factory.waitForWindow(), 0u);
  EXPECT_TRUE(factory.waitForAccessible()) << "no accessible frame for pid " << factory.pid();
}

TEST(DesktopSession, TestWindowShowsWhereItWasAsked) {
  DesktopApp window(testWindowArgv({"--title", "placed", "--color", "#00ff00", "--geometry", "300x200+200+150"}));
  unsigned long id = window.waitForWindow();
  ASSERT_NE(id, 0u);
  auto frame = clientWindowFrame(id);
  ASSERT_TRUE(frame.has_value());
  // The client area must match the 300x200 of --geometry exactly.
  EXPECT_EQ(frame->width, 300);
  EXPECT_EQ(frame->height, 200);
  EXPECT_TRUE(window.waitForAccessible());
}

TEST(DesktopSession, WaitsEndWhenTheApplicationCannotStart) {
  DesktopApp missing({"handrel-no-such-program"});
  EXPECT_EQ(missing.waitForWindow(5), 0u);
  EXPECT_FALSE(missing.running());
  // A process that runs for 30 seconds without a window: the 0.3 second wait must end by its own
  // limit, returning 0 and leaving the process running.
  DesktopApp quiet({"sleep", "30"});
  EXPECT_EQ(quiet.waitForWindow(0.3), 0u);
  EXPECT_TRUE(quiet.running());
}

}  // namespace
}  // namespace handrel::testing
