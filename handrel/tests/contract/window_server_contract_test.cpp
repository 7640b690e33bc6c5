// Window server: the window list runs front to back (hit testing finds the
// first window at its own centre), exactly one active display is the main
// one and sits at the origin of the global space, the first screen is the
// main display, and unknown displays have zero bounds.

#include <algorithm>

#include "backend_factory.h"
#include "platform/window_server.h"

namespace handrel::contract {
namespace {

using platform::window_list_option::ExcludeDesktopElements;
using platform::window_list_option::OnScreenOnly;

class WindowServerContract : public ContractTest {
 protected:
  std::vector<uint32_t> displays() {
    auto ids = platform().windowServer.activeDisplays(16);
    return ids.value_or(std::vector<uint32_t>{});
  }
  uint32_t mainDisplay() {
    for (uint32_t id : displays())
      if (platform().windowServer.displayIsMain(id)) return id;
    return 0;
  }
};

Rect boundsOf(const Json& window) {
  const Json b = window.value("kCGWindowBounds", Json::object());
  auto number = [&](const char* key) {
    const Json v = b.is_object() ? b.value(key, Json()) : Json();
    return v.is_number() ? v.get<double>() : 0.0;
  };
  return Rect{number("X"), number("Y"), number("Width"), number("Height")};
}

TEST_P(WindowServerContract, ListsWindowsFrontToBack) {
  auto& server = platform().windowServer;
  auto list = server.windowInfoList(OnScreenOnly | ExcludeDesktopElements, 0);
  ASSERT_TRUE(list && list->is_array() && !list->empty());
  // Nothing lies above the first window with an area, so a hit test at its
  // centre finds it.
  auto front = std::find_if(list->begin(), list->end(), [](const Json& w) {
    if (!w.is_object()) return false;
    Rect r = boundsOf(w);
    return r.width > 0 && r.height > 0;
  });
  ASSERT_NE(front, list->end());
  ASSERT_TRUE(front->value("kCGWindowNumber", Json()).is_number_integer()) << front->dump();
  const Rect box = boundsOf(*front);
  const std::vector<Rect> screens = server.screenFrames();
  ASSERT_FALSE(screens.empty());
  const Point bottomLeft{box.x + box.width / 2, screens.front().height - (box.y + box.height / 2)};
  EXPECT_EQ(server.windowNumberAtPoint(bottomLeft, 0), (*front)["kCGWindowNumber"].get<int64_t>());
}

TEST_P(WindowServerContract, HasExactlyOneMainDisplayAtTheOrigin) {
  auto& server = platform().windowServer;
  const auto ids = displays();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [&](uint32_t id) { return server.displayIsMain(id); }), 1);
  const Rect main = server.displayBounds(mainDisplay());
  EXPECT_EQ(main.x, 0);
  EXPECT_EQ(main.y, 0);
  EXPECT_GT(main.width, 0);
  EXPECT_GT(main.height, 0);
  const std::vector<Rect> screens = server.screenFrames();
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens.front().width, main.width);
  EXPECT_EQ(screens.front().height, main.height);
}

TEST_P(WindowServerContract, ReportsAtMostTheDisplaysAskedForAndZeroBoundsForUnknownOnes) {
  auto& server = platform().windowServer;
  auto one = server.activeDisplays(1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->size(), 1u);
  const auto ids = displays();
  const uint32_t unknown = *std::max_element(ids.begin(), ids.end()) + 1000;
  const Rect bounds = server.displayBounds(unknown);
  EXPECT_EQ(bounds.width, 0);
  EXPECT_EQ(bounds.height, 0);
  EXPECT_FALSE(server.displayIsMain(unknown));
}

HANDREL_CONTRACT_SUITE(WindowServerContract);

}  // namespace
}  // namespace handrel::contract
