// Behaviour of the AT-SPI backend that is being changed, against the fake
// application: not in the build yet (add it to handrel_atspi_tests beside
// atspi_backend_test.cpp once the backend does this).
//
//  - actions matched by the toolkit's non-localized names (GetName(i)), so
//    that a press works under any locale and on browsers whose GetActions
//    lists other names;
//  - no Action call at all on an object that does not offer Action;
//  - a value write that waits, a short bounded time, for a toolkit that
//    shows the new value only after a while (browsers);
//  - the read pattern as an explicit hint in the seam instead of a walk that
//    setMessagingTimeout starts. The names used here (platform::ReadPattern,
//    Accessibility::beginRead and endRead) are placeholders for the seam's
//    final ones;
//  - the cache's child lists checked against the objects' own parents: stale
//    links that compensate each other (one object listed under its earlier
//    parent, another under its new one at the first's index) keep every
//    child count right, and the walk then takes the wrong lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "atspi_backend_fixture.h"
#include "platform/ax_vocabulary.h"

namespace handrel::testing {
namespace {

using namespace fake;
namespace ax = platform::ax;
using platform::AxError;
using Clock = std::chrono::steady_clock;

std::vector<uint32_t> shown(std::vector<uint32_t> extra = {}) {
  std::vector<uint32_t> states = {state::kEnabled, state::kSensitive, state::kShowing, state::kVisible};
  states.insert(states.end(), extra.begin(), extra.end());
  return states;
}

// A window with a label, an entry, a slider and one control whose actions
// each case gives.
std::vector<FakeObject> tree(std::vector<FakeAction> actions, uint32_t controlRole = role::kPushButton) {
  return {
      {.path = "/win", .parent = kRoot, .role = role::kFrame, .name = "Main", .states = shown({state::kActive}),
       .interfaces = {"Component"}, .extents = {0, 0, 400, 300}},
      {.path = "/win/label", .parent = "/win", .role = role::kLabel, .name = "Name:", .states = shown(),
       .interfaces = {"Component", "Text"}, .extents = {10, 10, 60, 20}, .text = "Name:"},
      {.path = "/win/name", .parent = "/win", .role = role::kEntry,
       .states = shown({state::kEditable, state::kFocusable}), .interfaces = {"Component", "Text", "EditableText"},
       .extents = {80, 10, 200, 20}, .text = "Ada"},
      {.path = "/win/zoom", .parent = "/win", .role = role::kSlider, .name = "Zoom", .states = shown(),
       .interfaces = {"Component", "Value"}, .extents = {10, 40, 200, 20}, .value = 30, .maximum = 100},
      {.path = "/win/control", .parent = "/win", .role = controlRole, .name = "Go", .states = shown(),
       .interfaces = {"Component", "Action"}, .extents = {10, 70, 80, 24}, .actions = std::move(actions)},
  };
}

struct ActionCase {
  const char* name;
  uint32_t role;
  std::vector<FakeAction> actions;
  const char* pressed;  // the DoAction arguments a press sends
};

void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.name; }

class AtspiPendingActions : public AtspiBackendTest, public ::testing::WithParamInterface<ActionCase> {};

// GetActions lists the localized names here (as GTK does under a Korean
// locale); GetName(i) gives the names that are the same everywhere.
TEST_P(AtspiPendingActions, PressMatchesTheNonLocalizedNames) {
  const ActionCase& c = GetParam();
  serve(tree(c.actions, c.role));
  auto control = at({0, 3});
  auto names = ax().actionNames(control);
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(std::count(names.value.begin(), names.value.end(), std::string(ax::action::Press)), 1)
      << ::testing::PrintToString(names.value);
  // No translated name is handed on: the list speaks the platform's vocabulary.
  for (const auto& action : c.actions)
    if (!action.localizedName.empty() && action.localizedName != action.name)
      EXPECT_EQ(std::count(names.value.begin(), names.value.end(), action.localizedName), 0) << action.localizedName;
  EXPECT_EQ(ax().performAction(control, ax::action::Press), AxError::Success);
  ASSERT_EQ(peer().count("/win/control", "Action.DoAction"), 1u);
  for (const auto& call : peer().calls())
    if (call.what == "Action.DoAction") EXPECT_EQ(call.args, c.pressed);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkits, AtspiPendingActions,
    ::testing::Values(
        ActionCase{"gtk3_button_in_korean", role::kPushButton, {{"click", "누르기"}}, "(0,)"},
        ActionCase{"gtk3_check_box_in_korean", role::kCheckBox, {{"toggle", "전환"}}, "(0,)"},
        ActionCase{"firefox_button", role::kPushButton, {{"press", ";;"}}, "(0,)"},
        ActionCase{"link_with_two_actions_in_korean", role::kPushButton, {{"jump", "이동"}, {"click", "누르기"}},
                   "(1,)"}),
    [](const auto& info) { return std::string(info.param.name); });

using AtspiPending = AtspiBackendTest;

TEST_F(AtspiPending, ObjectsWithoutActionAreNeverAskedForActions) {
  serve(tree({{"click"}}));
  auto label = at({0, 0}), window = at({0});
  auto names = ax().actionNames(label);
  ASSERT_TRUE(names.ok());
  EXPECT_TRUE(names.value.empty());
  EXPECT_EQ(ax().performAction(label, ax::action::Press), AxError::ActionUnsupported);
  EXPECT_TRUE(ax().actionNames(window).ok());
  EXPECT_EQ(ax().performAction(window, ax::action::Press), AxError::ActionUnsupported);
  EXPECT_EQ(peer().count("/win/label", "Action."), 0u);
  EXPECT_EQ(peer().count("/win", "Action."), 0u);
}

// The new value shows 150 ms after the write: the write waits for it, within
// a short bound; a toolkit that never applies it is given up on in that bound.
TEST_F(AtspiPending, ValueWritesWaitForAToolkitThatAppliesThemLate) {
  for (bool applied : {true, false}) {
    SCOPED_TRACE(applied ? "applied late" : "never applied");
    FakePeerOptions options;
    options.writeLagMs = 150;
    options.writesTakeEffect = applied;
    serve(tree({{"click"}}), options);
    auto name = at({0, 1}), zoom = at({0, 2});
    auto start = Clock::now();
    AxError text = ax().setAttribute(name, ax::attribute::Value, std::string("Grace"));
    AxError number = ax().setAttribute(zoom, ax::attribute::Value, platform::Number{55, false});
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    if (applied) {
      EXPECT_EQ(text, AxError::Success);
      EXPECT_EQ(number, AxError::Success);
    }
    EXPECT_EQ(read(ax(), name, ax::attribute::Value), applied ? "'Grace'" : "'Ada'");
    EXPECT_EQ(read(ax(), zoom, ax::attribute::Value), applied ? "55" : "30");
    TearDown();
  }
}

TEST_F(AtspiPending, TheReadPatternIsAHintOfTheSeam) {
  serve(tree({{"click"}}));
  auto application = app();
  auto window = at({0}), control = at({0, 3});
  const std::vector<std::string> attributes = {ax::attribute::Role, ax::attribute::Title, ax::attribute::Value};
  // A timeout alone starts nothing: every read goes to the object.
  peer().clearCalls();
  ASSERT_EQ(ax().setMessagingTimeout(application, 3), AxError::Success);
  std::string live = dump(ax(), window, attributes);
  EXPECT_EQ(peer().count("", "Cache.GetItems"), 0u);
  EXPECT_EQ(peer().count("/win/control", "Accessible.Name"), 1u);

  peer().clearCalls();
  ax().beginRead(application, platform::ReadPattern::Observation);
  std::string bulk = dump(ax(), window, attributes);
  ax().endRead();
  EXPECT_EQ(bulk, live);
  EXPECT_EQ(peer().count("", "Cache.GetItems"), 1u);
  EXPECT_EQ(peer().count("/win/control", "Accessible.Name"), 0u);

  // Once the hint ends, reads go to the objects again.
  EXPECT_EQ(read(ax(), control, ax::attribute::Title), "'Go'");
  EXPECT_EQ(peer().count("/win/control", "Accessible.Name"), 1u);
}

TEST_F(AtspiPending, CompensatingStaleCacheLinksGiveTheRealChildren) {
  auto rows = tree({{"click"}});
  rows.push_back({.path = "/find", .parent = kRoot, .role = role::kDialog, .name = "Find", .states = shown(),
                  .interfaces = {"Component"}, .extents = {500, 0, 200, 100}});
  rows.push_back({.path = "/find/next", .parent = "/find", .role = role::kPushButton, .name = "Next",
                  .states = shown(), .interfaces = {"Component", "Action"}, .extents = {510, 10, 80, 24},
                  .actions = {{"click"}}});
  // The slider is listed under the dialog it came from, and the dialog's
  // button under the window at the slider's index: every count still agrees.
  for (auto& o : rows) {
    if (o.path == "/win/zoom") o.cacheParent = "/find", o.cacheIndex = 0;
    if (o.path == "/find/next") o.cacheParent = "/win", o.cacheIndex = 2;
  }
  serve(rows);
  auto application = app();
  auto windows = ax().copyAttribute(application, ax::attribute::Children);
  ASSERT_TRUE(windows.ok());
  const std::vector<std::string> attributes = {ax::attribute::Role, ax::attribute::Title};
  auto read = [&] {
    std::string tree;
    for (const auto& window : std::get<platform::ElementList>(windows.value)) tree += dump(ax(), window, attributes);
    return tree;
  };
  std::string live = read();
  // Read as an observation (on the current backend, a timeout on the
  // application starts that walk).
  ASSERT_EQ(ax().setMessagingTimeout(application, 3), AxError::Success);
  std::string walked = read();
  EXPECT_EQ(peer().count("", "Cache.GetItems"), 1u);
  EXPECT_EQ(walked, live);
}

}  // namespace
}  // namespace handrel::testing
