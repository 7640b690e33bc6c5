// The accessibility commands on KDE Plasma's Wayland session, where
// toolkits on Wayland give their boxes relative to their window's surface:
// the accessibility tests' form (apps/form_window.py in GTK 3,
// apps/qt_form_window.py in Qt 5), on Wayland and under Xwayland. Boxes must
// lie where the controls are on the screen: a click (KWin's fake input, at
// global coordinates) at a box presses its control, and the boxes follow the
// window when it moves.

#include "kde_session.h"
#include "values/geometry.h"

namespace handrel::testing {
namespace {

struct Toolkit {
  std::string name;
  std::string script;                    // under apps/
  std::vector<std::string> environment;  // its display server, and what makes it export its tree
};

void PrintTo(const Toolkit& toolkit, std::ostream* out) { *out << toolkit.name; }

const Toolkit kGtk3Wayland{"Gtk3Wayland", "form_window.py", {"GDK_BACKEND=wayland"}};
const Toolkit kGtk3Xwayland{"Gtk3Xwayland", "form_window.py", {"GDK_BACKEND=x11"}};
const Toolkit kQt5Wayland{"Qt5Wayland", "qt_form_window.py",
                          {"QT_QPA_PLATFORM=wayland", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1"}};
const Toolkit kQt5Xwayland{"Qt5Xwayland", "qt_form_window.py",
                           {"QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1"}};

const Json* recordWith(const Json& elements, const std::string& role, const std::string& title) {
  for (const auto& e : elements)
    if (e["role"] == role && e["title"] == title) return &e;
  return nullptr;
}

Rect rectOf(const Json& box) { return Rect{box[0], box[1], box[2], box[3]}; }

bool inside(const Rect& r, const Rect& frame) {
  return r.x >= frame.x - 1 && r.y >= frame.y - 1 && r.maxX() <= frame.maxX() + 1 && r.maxY() <= frame.maxY() + 1;
}

class KdeForm : public ::testing::TestWithParam<Toolkit>, public KdeHelper {
 protected:
  void SetUp() override {
    ASSERT_TRUE(waitForWindow(form_.pid()));
    ASSERT_TRUE(form_.waitForAccessible());
    ASSERT_EQ(wire().request({{"cmd", "activate"}, {"pid", form_.pid()}})["ok"], true);
  }
  HandrelWire& wire() { return helper; }
  Json observe() { return wire().request({{"cmd", "ax"}, {"pid", form_.pid()}}); }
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
  Rect frame() {
    Json window = windowOf(form_.pid()).value_or(Json());
    return window.is_object() ? rectOf(window["box"]) : Rect{};
  }
  void moveTo(double x, double y) {
    EXPECT_EQ(wire().request({{"cmd", "move"}, {"pid", form_.pid()}, {"index", 0}, {"x", x}, {"y", y}})["ok"], true);
    EXPECT_TRUE(waitUntil([&] { return frame().x == x && frame().y == y; }, 10)) << frame().x << "," << frame().y;
  }

  DesktopApp form_{{"/usr/bin/python3", std::string(HANDREL_DESKTOP_APPS "/") + GetParam().script, "--title", "kde form"},
                   GetParam().environment};
};

TEST_P(KdeForm, BoxesLieWhereTheControlsAreOnTheScreenAndFollowTheWindow) {
  // Away from the origin, where surface and global coordinates would agree.
  moveTo(200, 150);
  const Rect window = frame();
  Json reply = observe();
  const Json& elements = reply["elements"];
  const Json* own = recordWith(elements, "AXWindow", "kde form");
  ASSERT_NE(own, nullptr) << reply.dump();
  EXPECT_TRUE(inside(rectOf((*own)["box"]), window)) << (*own)["box"].dump();
  for (const auto& e : elements) EXPECT_TRUE(inside(rectOf(e["box"]), window)) << e.dump();

  auto box = countBox();
  ASSERT_TRUE(box.has_value());
  Json at = wire().request({{"cmd", "ax_at"}, {"x", box->x + box->width / 2}, {"y", box->y + box->height / 2}});
  ASSERT_FALSE(at["chain"].empty()) << at.dump();
  EXPECT_EQ(at["chain"][0]["title"], "Count") << at.dump();

  // Clicks just inside two corners and at the centre each press it.
  int clicks = 0;
  for (Point p : {Point{box->x + 2, box->y + 2}, Point{box->maxX() - 3, box->maxY() - 3},
                  Point{box->x + box->width / 2, box->y + box->height / 2}}) {
    wire().request({{"cmd", "click"}, {"x", p.x}, {"y", p.y}});
    EXPECT_TRUE(counted(++clicks)) << "a click at " << p.x << "," << p.y << " missed the button at " << box->x << ","
                                   << box->y << " " << box->width << "x" << box->height;
  }

  // Moved, the window takes its boxes along.
  moveTo(420, 260);
  const Rect moved = frame();
  std::optional<Rect> after;
  EXPECT_TRUE(waitUntil([&] {
    after = countBox();
    return after && after->x - box->x == moved.x - window.x && after->y - box->y == moved.y - window.y;
  }, 5)) << (after ? std::to_string(after->x) + "," + std::to_string(after->y) : "no box");
  ASSERT_TRUE(after);
  wire().request({{"cmd", "click"}, {"x", after->x + after->width / 2}, {"y", after->y + after->height / 2}});
  EXPECT_TRUE(counted(++clicks));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, KdeForm, ::testing::Values(kGtk3Wayland, kGtk3Xwayland, kQt5Wayland, kQt5Xwayland),
                         [](const ::testing::TestParamInfo<Toolkit>& info) { return info.param.name; });

}  // namespace
}  // namespace handrel::testing
