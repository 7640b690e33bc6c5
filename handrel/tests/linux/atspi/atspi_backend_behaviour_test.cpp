// The AT-SPI backend against the fake application: actions matched by the
// toolkit's non-localized names (GetName(i)), so that a press works under any
// locale and on browsers whose GetActions lists other names; no Action call
// at all on an object that does not offer Action; value writes that wait a
// short, bounded time for a toolkit that shows them late; and the read
// pattern as a hint of the seam, not a walk that a timeout starts.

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

class AtspiActions : public AtspiBackendTest, public ::testing::WithParamInterface<ActionCase> {};

// GetActions lists the localized names here (as GTK does under a Korean
// locale); GetName(i) gives the names that are the same everywhere.
TEST_P(AtspiActions, PressMatchesTheNonLocalizedNames) {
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
    Toolkits, AtspiActions,
    ::testing::Values(
        ActionCase{"gtk3_button_in_korean", role::kPushButton, {{"click", "누르기"}}, "(0,)"},
        ActionCase{"gtk3_check_box_in_korean", role::kCheckBox, {{"toggle", "전환"}}, "(0,)"},
        ActionCase{"firefox_button", role::kPushButton, {{"press", ";;"}}, "(0,)"},
        ActionCase{"link_with_two_actions_in_korean", role::kPushButton, {{"jump", "이동"}, {"click", "누르기"}},
                   "(1,)"}),
    [](const auto& info) { return std::string(info.param.name); });

using AtspiBackendBehaviour = AtspiBackendTest;

TEST_F(AtspiBackendBehaviour, ObjectsWithoutActionAreNeverAskedForActions) {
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
TEST_F(AtspiBackendBehaviour, ValueWritesWaitForAToolkitThatAppliesThemLate) {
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

TEST_F(AtspiBackendBehaviour, TheReadPatternIsAHintOfTheSeam) {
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

}  // namespace
}  // namespace handrel::testing
