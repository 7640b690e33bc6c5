// The window manager of the test desktop answers the backend's sync (a
// configure request of a window it does not manage), which typing waits for
// before each keymap change and moves before they read the frame back.

#include <gtest/gtest.h>

#include "platform/linux/x11/window_manager_sync.h"
#include "window_manager.h"

namespace handrel::testing {
namespace {

TEST(WindowManagerSync, TheWindowManagerAnswersEachTime) {
  auto x = linux_desktop::XConnection::open();
  ASSERT_TRUE(x);
  linux_desktop::WindowManagerSync sync(*x);
  for (int round = 0; round < 3; ++round) EXPECT_TRUE(sync.wait(10)) << windowManager() << ", round " << round;
}

}  // namespace
}  // namespace handrel::testing
