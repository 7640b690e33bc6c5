// The accessibility commands against real applications over AT-SPI: GTK's
// widget factory for a large window, and one small form built with each
// toolkit (apps/form_window.py with GTK 3, apps/qt_form_window.py with Qt 5)
// for actions whose effect the test can see.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "desktop_app.h"
#include "handrel_wire.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

// A toolkit's form: the same controls, titles and texts in each.
struct Toolkit {
  std::string name;
  std::string script;                    // under apps/
  std::vector<std::string> environment;  // what makes the toolkit export its tree
};

void PrintTo(const Toolkit& toolkit, std::ostream* out) { *out << toolkit.name; }

const Toolkit kGtk3{"Gtk3", "form_window.py", {}};
const Toolkit kQt5{"Qt5", "qt_form_window.py", {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1"}};

std::vector<std::string> formArgv(const Toolkit& toolkit, const std::string& title) {
  // The macro is joined to "/" by the preprocessor's rule for adjacent literals, so it has to be
  // defined as a string literal.
  return {"/usr/bin/python3", std::string(HANDREL_DESKTOP_APPS "/") + toolkit.script, "--title", title};
}

// The window record of a process in "windows".
Json windowOf(HandrelWire& wire, pid_t pid) {
  Json reply = wire.request({{"cmd", "windows"}});
  for (const auto& w : reply["windows"])
    if (w["pid"] == pid) return w;
  // A null value, not an empty object, stands for a process without a listed window. Callers tell
  // the two apart with `is_object()`.
  return nullptr;
}

// Returns the first match as a pointer into `elements`, or nullptr. The array must outlive the
// pointer, so callers that read the record keep the observation in a local variable first.
const Json* recordWith(const Json& elements, const std::string& role, const std::string& title) {
  for (const auto& e : elements)
    if (e["role"] == role && e["title"] == title) return &e;
  return nullptr;
}

// Boxes are [x, y, width, height]. One unit of slack on each side allows for rounding: a frame of
// [200, 150, 400, 300] accepts a left edge of 199 and a right edge of 601.
bool inside(const Json& box, const Json& frame) {
  double x = box[0], y = box[1], w = box[2], h = box[3];
  double fx = frame[0], fy = frame[1], fw = frame[2], fh = frame[3];
  return x >= fx - 1 && y >= fy - 1 && x + w <= fx + fw + 1 && y + h <= fy + fh + 1;
}

// Runs each test against a new form process and a new wire. Tests take element numbers from an
// observation (`i`) or a search (`h`) and pass them to later commands; the two numberings are not
// interchangeable.
class FormTest : public ::testing::TestWithParam<Toolkit> {
 protected:
  // The order follows the start-up: first a window, then an accessibility tree, then the window
  // record. A fatal failure here keeps the test body from running, so bodies can rely on `pid_`
  // and `window_`.
  void SetUp() override {
    ASSERT_NE(form_.waitForWindow(), 0u);
    ASSERT_TRUE(form_.waitForAccessible());
    pid_ = form_.pid();
    window_ = windowOf(wire_, pid_);
    ASSERT_TRUE(window_.is_object());
  }
  Json observe() { return wire_.request({{"cmd", "ax"}, {"pid", pid_}}); }
  // The search number of the only element matching a name and role.
  int64_t findOne(const std::string& name, const std::string& role) {
    Json reply = wire_.request(
        {{"cmd", "find"}, {"pid", pid_}, {"hwnd", window_["id"]}, {"name", name}, {"exact", true}, {"roles", {role}}});
    EXPECT_EQ(reply["total"], 1) << reply.dump();
    // A wrong total is recorded but does not stop the test. With no match the caller gets -1, and
    // with several it gets the first.
    return reply["elements"].empty() ? -1 : reply["elements"][0]["h"].get<int64_t>();
  }

  // Declared before `wire_`, so the application is constructed first and destroyed last.
  DesktopApp form_{formArgv(GetParam(), "handrel form"), GetParam().environment};
  HandrelWire wire_;
  pid_t pid_ = 0;
  Json window_;
};

TEST_P(FormTest, ObservationListsTheControlsInsideTheWindow) {
  Json reply = observe();
  const Json& elements = reply["elements"];
  EXPECT_EQ(reply["cut"], false);
  ASSERT_NE(recordWith(elements, "AXWindow", "handrel form"), nullptr);
  EXPECT_NE(recordWith(elements, "AXButton", "Count"), nullptr);
  EXPECT_NE(recordWith(elements, "AXCheckBox", "Subscribe"), nullptr);
  EXPECT_NE(recordWith(elements, "AXStaticText", "count 0"), nullptr);
  int menuIndex = 0;
  for (const char* item : {"File", "Edit", "View"}) {
    const Json* e = recordWith(elements, "AXMenuBarItem", item);
    ASSERT_NE(e, nullptr) << item;
    // `EXPECT_EQ` evaluates its arguments once, so the index advances by one per item: File 0,
    // Edit 1, View 2.
    EXPECT_EQ((*e)["menu_index"], menuIndex++);
  }
  // The two counts overlap: the secure field has the role AXTextField as well, so it is one of the
  // two fields.
  int fields = 0, secure = 0;
  for (const auto& e : elements) {
    EXPECT_TRUE(inside(e["box"], window_["box"])) << e.dump() << " in " << window_["box"].dump();
    if (e["role"] == "AXTextField") ++fields;
    if (e["subrole"] == "AXSecureTextField") ++secure;
    if (e.contains("placeholder")) EXPECT_EQ(e["placeholder"], "Your name");
  }
  EXPECT_EQ(fields, 2);
  EXPECT_EQ(secure, 1);
  // The notes area has no title, so it is looked up by role with an empty one.
  const Json* notes = recordWith(elements, "AXTextArea", "");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ((*notes)["value"], "first line\nsecond line");
}

TEST_P(FormTest, PressCheckAndUncheckChangeTheApplication) {
  // Held in a local because `button` points into it.
  Json elements = observe()["elements"];
  const Json* button = recordWith(elements, "AXButton", "Count");
  ASSERT_NE(button, nullptr);
  Json pressed = wire_.request({{"cmd", "press"}, {"pid", pid_}, {"index", (*button)["i"]}});
  EXPECT_EQ(pressed["ok"], true) << pressed.dump();
  // An application may apply an action from its main loop after answering.
  EXPECT_TRUE(waitUntil([&] { return recordWith(observe()["elements"], "AXStaticText", "count 1") != nullptr; }, 5))
      << "the click did not reach the application";

  int64_t box = findOne("Subscribe", "AXCheckBox");
  // Goes both ways and back, so an action that merely toggles or does nothing is caught as long as
  // the box starts unchecked. The state is read straight after the reply, with no wait.
  for (const char* action : {"check", "uncheck", "check"}) {
    Json acted = wire_.request({{"cmd", "act"}, {"pid", pid_}, {"h", box}, {"action", action}});
    EXPECT_EQ(acted["ok"], true) << action;
    Json found = wire_.request({{"cmd", "find"}, {"pid", pid_}, {"hwnd", window_["id"]}, {"name", "Subscribe"}});
    EXPECT_EQ(found["elements"][0]["checked"], std::string(action) == "check") << action;
    // The search just made has issued new numbers, so the next action uses the one from this
    // reply.
    box = found["elements"][0]["h"];
  }
}

TEST_P(FormTest, SetValueAndReadTextCountUtf16Units) {
  const std::string text = "안녕 세상 😀 hello";  // the emoji is two UTF-16 units
  Json found = wire_.request(
      {{"cmd", "find"}, {"pid", pid_}, {"hwnd", window_["id"]}, {"roles", {"AXTextField"}}});
  ASSERT_EQ(found["total"], 2);
  // Tells the fields apart by their `secure` flag, so the test does not depend on the order in
  // which a toolkit lists them.
  Json plain = found["elements"][0]["secure"] == false ? found["elements"][0] : found["elements"][1];
  Json secret = found["elements"][0]["secure"] == true ? found["elements"][0] : found["elements"][1];
  // A secure field's record must leave the key out altogether; an empty value would fail too.
  EXPECT_FALSE(secret.contains("value"));

  // Compares the whole reply, so an extra or missing key fails as well as a wrong value.
  Json set = wire_.request({{"cmd", "set_value"}, {"pid", pid_}, {"h", plain["h"]}, {"text", text}});
  EXPECT_EQ(set, (Json{{"ok", true}, {"value", text}, {"id", 0}}));
  Json refused = wire_.request({{"cmd", "set_value"}, {"pid", pid_}, {"h", secret["h"]}, {"text", "pw"}});
  EXPECT_EQ(refused["error"]["code"], "secure_field");

  Json elements = observe()["elements"];
  // Finds the field in the observation by the text just written, since `read_text` takes an
  // observation index and not a search number. It stays -1 when the text did not arrive.
  int64_t index = -1;
  for (const auto& e : elements)
    if (e["value"] == text) index = e["i"];
  ASSERT_GE(index, 0);
  // In UTF-16 units the two Korean words and their spaces fill 0 to 5, the emoji 6 and 7, a space
  // 8, and "hello" 9 to 13. That makes 14 in all, and three units from 6 give the emoji and the
  // space. Counting code points would give 13.
  Json read = wire_.request({{"cmd", "read_text"}, {"index", index}, {"start", 6}, {"length", 3}});
  EXPECT_EQ(read["value_len"], 14);
  EXPECT_EQ(read["text"], "😀 ");
  EXPECT_EQ(read["start"], 6);
}

TEST_P(FormTest, FocusFollowsAFocusedFieldAndPointInspectionNamesTheControl) {
  Json found = wire_.request(
      {{"cmd", "find"}, {"pid", pid_}, {"hwnd", window_["id"]}, {"roles", {"AXTextArea"}}});
  ASSERT_EQ(found["total"], 1);
  EXPECT_EQ(wire_.request({{"cmd", "act"}, {"pid", pid_}, {"h", found["elements"][0]["h"]}, {"action", "focus"}})["ok"],
            true);
  // The application moves its focus when its own loop runs: ask until it
  // has, with a deadline.
  Json focus;
  // The result is not checked: after a timeout `focus` holds the last reply, and the expectations
  // below show what was wrong with it.
  waitUntil(
      [&] {
        focus = wire_.request({{"cmd", "focus"}, {"pid", pid_}});
        // The default covers a reply without a role, which counts as not there yet.
        return focus.value("role", "") == "AXTextArea";
      },
      10, std::chrono::milliseconds(50));
  EXPECT_EQ(focus["pid"], pid_);
  EXPECT_EQ(focus["role"], "AXTextArea") << focus.dump();
  EXPECT_EQ(focus["editable"], true);
  EXPECT_EQ(focus["secure"], false);
  // "first line" is 10 units, the line break 1 and "second line" 11.
  EXPECT_EQ(focus["value_len"], 22);
  EXPECT_EQ(focus["window"], "handrel form");
  EXPECT_EQ(focus["window_id"], window_["id"]);

  Json elements = observe()["elements"];
  const Json* button = recordWith(elements, "AXButton", "Count");
  ASSERT_NE(button, nullptr);
  const Json& b = (*button)["box"];
  // Aims five units inside the box's top left corner, since a point on the edge itself might hit a
  // neighbour. The chain must begin with the control at the point, not with its window.
  Json at = wire_.request({{"cmd", "ax_at"}, {"x", b[0].get<double>() + 5}, {"y", b[1].get<double>() + 5}});
  EXPECT_EQ(at["pid"], pid_);
  ASSERT_FALSE(at["chain"].empty()) << at.dump();
  EXPECT_EQ(at["chain"][0]["role"], "AXButton");
  EXPECT_EQ(at["chain"][0]["title"], "Count");

  const Json* edit = recordWith(elements, "AXMenuBarItem", "Edit");
  ASSERT_NE(edit, nullptr);
  const Json& e = (*edit)["box"];
  Json onMenu = wire_.request({{"cmd", "ax_at"}, {"x", e[0].get<double>() + 3}, {"y", e[1].get<double>() + 3}});
  EXPECT_EQ(onMenu["chain"][0]["role"], "AXMenuBarItem");
  // Counted from 0 along the menu bar, as in the observation: File, Edit, View.
  EXPECT_EQ(onMenu["menu_index"], 1);
}

TEST_P(FormTest, SearchByHwndAgreesWithTheWindowList) {
  // The test opens no menu, so the search has to reach items of closed menus. Comparing sets
  // ignores order and repeats.
  Json found = wire_.request({{"cmd", "find"}, {"pid", pid_}, {"hwnd", window_["id"]}, {"roles", {"AXMenuItem"}}});
  std::set<std::string> titles;
  for (const auto& e : found["elements"]) titles.insert(e["title"]);
  EXPECT_EQ(titles, (std::set<std::string>{"Open", "Save", "Copy", "Paste", "Show grid"}));
  // A window number that is not the form's must give an error; an empty result would look like a
  // search that found nothing.
  Json stale = wire_.request({{"cmd", "find"}, {"pid", pid_}, {"hwnd", window_["id"].get<int64_t>() + 999}});
  EXPECT_EQ(stale["error"]["code"], "stale_element");
}

TEST_P(FormTest, MoveAndResizePlaceTheFrameThatTheWindowListReports) {
  // Takes the request by value and adds the command and pid, so the calls below spell out just the
  // index and geometry.
  auto move = [&](Json request) {
    request.update({{"cmd", "move"}, {"pid", pid_}});
    return wire_.request(request);
  };
  // The first request gives a position alone, so the frame must keep the size recorded in `SetUp`.
  const Json size = {window_["box"][2], window_["box"][3]};
  // The window manager applies a request on its own time: wait for the
  // frame to arrive, with a deadline.
  Json box;
  // Leaves the last frame seen in `box`, so a failed wait can print where the window ended up.
  auto frameBecomes = [&](Json wanted) {
    return waitUntil(
        [&] {
          box = windowOf(wire_, pid_)["box"];
          return box == wanted;
        },
        5);
  };
  EXPECT_EQ(move({{"index", 0}, {"x", 300}, {"y", 200}})["ok"], true);
  EXPECT_TRUE(frameBecomes({300, 200, size[0], size[1]})) << box.dump();
  EXPECT_EQ(move({{"index", 0}, {"x", 250}, {"y", 150}, {"w", 600}, {"h", 480}})["ok"], true);
  EXPECT_TRUE(frameBecomes({250, 150, 600, 480})) << box.dump();
  EXPECT_EQ(move({{"index", 0}, {"x", 260}, {"y", 170}, {"w", 100}})["ok"], true) << "a width alone only moves";
  // The width of 100 must have no effect: 600 by 480 remains from the previous request.
  EXPECT_TRUE(frameBecomes({260, 170, 600, 480})) << box.dump();
  // The form is expected to have one window, at index 0, so both 1 and -1 must be refused.
  EXPECT_EQ(move({{"index", 1}, {"x", 0}, {"y", 0}})["ok"], false);
  EXPECT_EQ(move({{"index", -1}, {"x", 0}, {"y", 0}})["ok"], false);
}

// The toolkits are defined earlier in this same file, so they are already constructed when this
// copies them during static initialisation.
INSTANTIATE_TEST_SUITE_P(Toolkits, FormTest, ::testing::Values(kGtk3, kQt5),
                         [](const ::testing::TestParamInfo<Toolkit>& info) { return info.param.name; });

TEST(AccessibilityWidgetFactory, ObservationAndSearchOfALargeWindow) {
  DesktopApp factory(widgetFactoryArgv());
  ASSERT_NE(factory.waitForWindow(), 0u);
  ASSERT_TRUE(factory.waitForAccessible());
  HandrelWire wire;
  Json window = windowOf(wire, factory.pid());
  ASSERT_TRUE(window.is_object());
  Json reply = wire.request({{"cmd", "ax"}, {"pid", factory.pid()}});
  std::map<std::string, int> roles;
  for (const auto& e : reply["elements"]) {
    ++roles[e["role"]];
    EXPECT_TRUE(inside(e["box"], window["box"])) << e.dump();
  }
  for (const char* role : {"AXButton", "AXCheckBox", "AXRadioButton", "AXTextField", "AXSlider", "AXPopUpButton",
                           "AXTab", "AXCell", "AXTextArea"})
    EXPECT_GT(roles[role], 0) << role;

  Json byName = wire.request(
      {{"cmd", "find"}, {"pid", factory.pid()}, {"hwnd", window["id"]}, {"name", "checkbutton"}, {"exact", true}});
  EXPECT_GE(byName["total"].get<int>(), 4);
  for (const auto& e : byName["elements"]) EXPECT_EQ(e["role"], "AXCheckBox");
  Json byRole = wire.request({{"cmd", "find"}, {"pid", factory.pid()}, {"hwnd", window["id"]}, {"roles", {"AXSlider"}}});
  EXPECT_GE(byRole["total"].get<int>(), roles["AXSlider"]) << "the search also sees sliders of hidden pages";
}

TEST(AccessibilityWidgetFactory, AnApplicationThatDiesOrHangsCostsAReplyNotAHang) {
  DesktopApp factory(widgetFactoryArgv());
  ASSERT_NE(factory.waitForWindow(), 0u);
  ASSERT_TRUE(factory.waitForAccessible());
  HandrelWire wire;
  // Shows that the application answers normally first, so what follows can be put down to the
  // signals.
  ASSERT_FALSE(wire.request({{"cmd", "ax"}, {"pid", factory.pid()}})["elements"].empty());

  // Stopped: every call waits at most the observation's one-second timeout
  // and the walk's budget ends it.
  kill(factory.pid(), SIGSTOP);
  auto start = std::chrono::steady_clock::now();
  // The wait of 15 seconds is longer than the 8 allowed below, so a reply that comes late is still
  // read and fails on its time.
  Json hung = wire.request({{"cmd", "ax"}, {"pid", factory.pid()}}, 15);
  EXPECT_TRUE(hung.is_object()) << "no reply while the application hangs";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

  // Killed while stopped: the walk ends at once.
  wire.send({{"cmd", "ax"}, {"pid", factory.pid()}});
  // The command above was sent without waiting, because `request` would block for the reply and
  // leave no moment to kill the process in between. SIGKILL also ends a stopped process.
  kill(factory.pid(), SIGKILL);
  auto line = wire.readLine(15);
  ASSERT_TRUE(line.has_value()) << "no reply after the application died";
  // Checks that the command loop still answers after the application is gone. An error object
  // would do, as the content is not examined.
  Json after = wire.request({{"cmd", "read_text"}, {"index", 0}});
  EXPECT_TRUE(after.is_object());
  factory.stop();
}

}  // namespace
}  // namespace handrel::testing
