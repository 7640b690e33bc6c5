// The X11 window server's pure parts: the strip docks reserve at the top of
// the main display, and the stacking layers as the platform numbers them.

#include <gtest/gtest.h>

#include "platform/linux/window_server/monitors.h"
#include "platform/linux/window_server/window_layer.h"

namespace handrel::linux_desktop {
namespace {

TEST(TopStrip, IsTheDeepestStrutReachingIntoTheMonitor) {
  Rect main{0, 0, 1280, 800};
  Rect right{1280, 0, 1024, 768};
  Rect below{0, 800, 1280, 800};
  struct Case {
    std::vector<TopStrut> struts;
    Rect monitor;
    double expected;
  } cases[] = {
      {{}, main, 0},
      {{{28, 0, 1279}}, main, 28},
      {{{28, 0, 1279}, {40, 200, 400}}, main, 40},
      {{{28, 1280, 2303}}, main, 0},     // a panel on the other monitor only
      {{{28, 1280, 2303}}, right, 28},
      {{{28, 0, 1279}}, below, 0},      // the strut ends above this monitor
      {{{830, 0, 1279}}, below, 30},    // a panel at the top of the lower monitor
      {{{5000, 0, 1279}}, main, 800},   // never more than the monitor
  };
  for (const auto& c : cases) EXPECT_EQ(topStripHeight(c.struts, c.monitor), c.expected);
}

TEST(WindowLayer, NormalWindowsAreZeroAndEverythingKeptAboveIsHigher) {
  EXPECT_EQ(windowLayer(WindowType::Normal, {}), 0);
  EXPECT_EQ(windowLayer(WindowType::Dialog, {}), 0);
  EXPECT_EQ(windowLayer(WindowType::Normal, WindowStates{.above = true}), 3);
  EXPECT_EQ(windowLayer(WindowType::Dialog, WindowStates{.modal = true}), 8);
  EXPECT_EQ(windowLayer(WindowType::Utility, {}), 19);
  EXPECT_EQ(windowLayer(WindowType::Dock, {}), 20);
  EXPECT_EQ(windowLayer(WindowType::Dock, WindowStates{.above = true}), 20);
  EXPECT_EQ(windowLayer(WindowType::PopupMenu, {}), 101);
  EXPECT_EQ(windowLayer(WindowType::Tooltip, {}), 200);
  EXPECT_LT(windowLayer(WindowType::Desktop, {}), 0);
}

}  // namespace
}  // namespace handrel::linux_desktop
