// The accessibility commands on GNOME's Wayland session, where toolkits on
// Wayland give their boxes relative to their window: the accessibility
// tests' form (apps/form_window.py in GTK 3, apps/qt_form_window.py in Qt
// 5), on Wayland and under Xwayland. Boxes must lie where the controls are
// on the screen: a real click (Mutter's RemoteDesktop, not the helper) at a
// box presses its control, and the boxes follow the window when it moves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_app.h"
#include "gnome_remote_pointer.h"
#include "gnome_shell_reads.h"
#include "handrel_wire.h"
#include "platform/json.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

struct Toolkit {
  std::string name;
  std::string script;                    // under apps/
  std::vector<std::string> environment;  // its display server, and what makes it export its tree
};

void PrintTo(const Toolkit& toolkit, std::ostream* out) { *out << toolkit.name; }

const std::vector<std::string> kQtAccessible = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1"};
const Toolkit kGtk3Wayland{"Gtk3Wayland", "form_window.py", {"GDK_BACKEND=wayland"}};
const Toolkit kGtk3Xwayland{"Gtk3Xwayland", "form_window.py", {"GDK_BACKEND=x11"}};
const Toolkit kQt5Wayland{"Qt5Wayland", "qt_form_window.py", {"QT_QPA_PLATFORM=wayland", kQtAccessible[0], kQtAccessible[1]}};
const Toolkit kQt5Xwayland{"Qt5Xwayland", "qt_form_window.py", {"QT_QPA_PLATFORM=xcb", kQtAccessible[0], kQtAccessible[1]}};

const Json* recordWith(const Json& elements, const std::string& role, const std::string& title) {
  for (const auto& e : elements)
    if (e["role"] == role && e["title"] == title) return &e;
  return nullptr;
}

Rect rectOf(const Json& box) { return Rect{box[0], box[1], box[2], box[3]}; }

bool inside(const Rect& r, const Rect& frame) {
  return r.x >= frame.x - 1 && r.y >= frame.y - 1 && r.maxX() <= frame.maxX() + 1 && r.maxY() <= frame.maxY() + 1;
}

// A window's own box and the compositor's frame of it: the same, or one
// around the other by no more than decorations (GTK 3's shadows, a title
// bar).
bool sameWindow(const Rect& a, const Rect& b) {
  constexpr double kMargin = 64;
  auto around = [&](const Rect& outer, const Rect& inner) {
    return inside(inner, outer) && outer.width - inner.width <= kMargin && outer.height - inner.height <= kMargin;
  };
  return around(a, b) || around(b, a);
}

class GnomeFormTest : public ::testing::TestWithParam<Toolkit> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(waitForShellWindow(form_.pid()));
    ASSERT_TRUE(form_.waitForAccessible());
    ASSERT_TRUE(activateThroughShell(form_.pid()));
  }
  Json observe() { return wire_.request({{"cmd", "ax"}, {"pid", form_.pid()}}); }
  Json windowRecord() {
    Json reply = wire_.request({{"cmd", "windows"}});
    for (const auto& w : reply["windows"])
      if (w["pid"] == form_.pid()) return w;
    return nullptr;
  }
  // The Count button's box, from an observation.
  std::optional<Rect> countBox() {
    Json elements = observe()["elements"];
    const Json* button = recordWith(elements, "AXButton", "Count");
    if (!button) return std::nullopt;
    return rectOf((*button)["box"]);
  }
  bool counted(int n) {
    return waitUntil([&] {
      return recordWith(observe()["elements"], "AXStaticText", "count " + std::to_string(n)) != nullptr;
    }, 5);
  }

  DesktopApp form_{{"/usr/bin/python3", std::string(HANDREL_DESKTOP_APPS "/") + GetParam().script, "--title",
                    "gnome form"},
                   GetParam().environment};
  HandrelWire wire_;
};

TEST_P(GnomeFormTest, BoxesLieWhereTheControlsAreOnTheScreenAndFollowTheWindow) {
  Json window = windowRecord();
  ASSERT_TRUE(window.is_object());
  const Rect frame = rectOf(window["box"]);
  Json reply = observe();
  const Json& elements = reply["elements"];
  const Json* own = recordWith(elements, "AXWindow", "gnome form");
  ASSERT_NE(own, nullptr) << reply.dump();
  EXPECT_TRUE(sameWindow(rectOf((*own)["box"]), frame)) << (*own)["box"].dump() << " for " << window["box"].dump();
  for (const auto& e : elements)
    if (&e != own) EXPECT_TRUE(inside(rectOf(e["box"]), frame)) << e.dump() << " in " << window["box"].dump();

  auto box = countBox();
  ASSERT_TRUE(box.has_value());
  Json at = wire_.request({{"cmd", "ax_at"}, {"x", box->x + box->width / 2}, {"y", box->y + box->height / 2}});
  ASSERT_FALSE(at["chain"].empty()) << at.dump();
  EXPECT_EQ(at["chain"][0]["title"], "Count") << at.dump();

  // Clicks just inside two corners and at the centre each press it.
  GnomeRemotePointer pointer;
  ASSERT_TRUE(pointer.started());
  int clicks = 0;
  for (Point p : {Point{box->x + 2, box->y + 2}, Point{box->maxX() - 3, box->maxY() - 3},
                  Point{box->x + box->width / 2, box->y + box->height / 2}}) {
    ASSERT_TRUE(pointer.click(p.x, p.y));
    EXPECT_TRUE(counted(++clicks)) << "a click at " << p.x << "," << p.y << " missed the button at " << box->x << ","
                                   << box->y << " " << box->width << "x" << box->height;
  }

  // Moved, the window takes its boxes along.
  EXPECT_EQ(wire_.request({{"cmd", "move"}, {"pid", form_.pid()}, {"index", 0}, {"x", 400}, {"y", 250}})["ok"], true);
  Rect moved;
  ASSERT_TRUE(waitUntil([&] {
    Json w = windowRecord();
    if (!w.is_object()) return false;
    moved = rectOf(w["box"]);
    return moved.x == 400 && moved.y == 250;
  }, 10)) << moved.x << "," << moved.y;
  std::optional<Rect> after;
  EXPECT_TRUE(waitUntil([&] {
    after = countBox();
    return after && after->x - box->x == moved.x - frame.x && after->y - box->y == moved.y - frame.y;
  }, 5)) << (after ? std::to_string(after->x) + "," + std::to_string(after->y) : "no box");
  ASSERT_TRUE(pointer.click(after->x + after->width / 2, after->y + after->height / 2));
  EXPECT_TRUE(counted(++clicks));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, GnomeFormTest, ::testing::Values(kGtk3Wayland, kGtk3Xwayland, kQt5Wayland, kQt5Xwayland),
                         [](const ::testing::TestParamInfo<Toolkit>& info) { return info.param.name; });

}  // namespace
}  // namespace handrel::testing
