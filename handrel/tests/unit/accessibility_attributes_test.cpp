// The attribute layer over the simulated accessibility service: conversions
// of every kind of value, the children choice, value windows, checked
// states, actions and the simulated behaviours they rely on.

#include <gtest/gtest.h>

#include "accessibility/roles.h"
#include "common/attributes.h"
#include "sim_harness.h"
#include "text/utf16.h"

namespace handrel {
namespace {

using testing::SimHarness;

constexpr int32_t kPid = 100;

// Wraps the children in one focused window "w", numbered 7, of one application.
Json sceneWith(Json windowChildren, Json extraAx = Json::object()) {
  Json ax = {{"windows", Json::array({{{"id", "w"},
                                       {"role", "AXWindow"},
                                       {"frame", {0, 0, 500, 400}},
                                       {"window_number", 7},
                                       {"children", std::move(windowChildren)}}})},
             {"focused_window", "w"}};
  // A key in extraAx replaces the same key above, so passing "windows" would drop the window built
  // here.
  ax.update(extraAx);
  return {{"apps", Json::array({{{"pid", kPid}, {"name", "App"}, {"ax", std::move(ax)}}})}};
}

// Holds one harness per loaded scene. The attribute functions run against the platform interface,
// while sim gives the same object with its test controls, such as lookup by id and call counts.
class Attributes : public ::testing::Test {
 protected:
  // Each load builds a new desktop with its own clock and call counts, so elements must be looked
  // up again with el afterwards.
  void load(Json windowChildren, Json extraAx = Json::object()) {
    harness_ = std::make_unique<SimHarness>(sceneWith(std::move(windowChildren), std::move(extraAx)));
  }
  platform::Accessibility& ax() { return harness_->desktop().accessibility; }
  sim::SimAccessibility& sim() { return harness_->desktop().accessibility; }
  platform::ElementRef el(const std::string& id) {
    auto e = sim().element(kPid, id);
    // An unknown id is recorded as a failure, but the test goes on with the empty reference.
    EXPECT_TRUE(e) << id;
    return e;
  }
  std::unique_ptr<SimHarness> harness_;
};

TEST_F(Attributes, StrConvertsEveryKindOfValue) {
  load(Json::parse(R"([
    {"id": "s", "value": "text"},
    {"id": "quarter", "value": 0.25},
    {"id": "one", "value": 1},
    {"id": "yes", "value": true},
    {"id": "big", "value": 12.0},
    {"id": "attributed", "value": {"attributed": "rich"}},
    {"id": "point", "value": {"point": [1, 2]}},
    {"id": "list", "value": {"elements": ["s"]}},
    {"id": "other", "value": {"other": "CFData"}},
    {"id": "fails", "value": {"error": "cannot_complete"}},
    {"id": "none"}
  ])"));
  // Numbers drop needless decimals, so 12.0 reads as "12", and true reads as "1". Values that are
  // not text or numbers, a failed read and a missing attribute all give an empty string, so a
  // caller cannot tell them apart.
  const std::pair<const char*, const char*> cases[] = {
      {"s", "text"}, {"quarter", "0.25"}, {"one", "1"},      {"yes", "1"},   {"big", "12"},  {"attributed", "rich"},
      {"point", ""}, {"list", ""},        {"other", ""},     {"fails", ""},  {"none", ""},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(ax::str(ax(), el(id), "AXValue"), expected) << id;
}

TEST_F(Attributes, BoolIsAbsentUnlessTheValueIsANumber) {
  load(Json::parse(R"([
    {"id": "on", "enabled": true}, {"id": "off", "enabled": false}, {"id": "two", "enabled": 2},
    {"id": "text", "enabled": "true"}, {"id": "missing"}])"));
  EXPECT_EQ(ax::boolAttr(ax(), el("on"), "AXEnabled"), true);
  EXPECT_EQ(ax::boolAttr(ax(), el("off"), "AXEnabled"), false);
  // Any number but 0 counts as true, as the 2 here shows.
  EXPECT_EQ(ax::boolAttr(ax(), el("two"), "AXEnabled"), true);
  // The text "true" is not converted. Absent is different from false, so callers must handle three
  // outcomes.
  EXPECT_EQ(ax::boolAttr(ax(), el("text"), "AXEnabled"), std::nullopt);
  EXPECT_EQ(ax::boolAttr(ax(), el("missing"), "AXEnabled"), std::nullopt);
}

TEST_F(Attributes, FrameNeedsBothGeometryValues) {
  load(Json::parse(R"([
    {"id": "ok", "frame": [1, 2, 3, 4]},
    {"id": "no_size", "attrs": {"AXPosition": {"point": [1, 2]}}},
    {"id": "swapped", "attrs": {"AXPosition": {"size": [5, 6]}, "AXSize": {"size": [3, 4]}}},
    {"id": "string", "attrs": {"AXPosition": "here", "AXSize": {"size": [3, 4]}}}])"));
  EXPECT_EQ(ax::frame(ax(), el("ok")), (Rect{1, 2, 3, 4}));
  // A position alone is not enough; no size is made up for it.
  EXPECT_EQ(ax::frame(ax(), el("no_size")), std::nullopt);
  EXPECT_EQ(ax::frame(ax(), el("swapped")), (Rect{0, 0, 3, 4}));  // a size where a point belongs reads as zero
  // Text is no geometry value at all, so the frame is absent, unlike the swapped case above, where
  // a geometry value of the wrong kind still gives a frame.
  EXPECT_EQ(ax::frame(ax(), el("string")), std::nullopt);
}

TEST_F(Attributes, RangeNeedsARangeValue) {
  load(Json::parse(R"([{"id": "r", "visible_range": [5, 10]},
                       {"id": "p", "attrs": {"AXVisibleCharacterRange": {"point": [1, 1]}}}])"));
  EXPECT_EQ(ax::range(ax(), el("r"), "AXVisibleCharacterRange"), (Range{5, 10}));
  // A point is not read as a range with zeros; the result is absent.
  EXPECT_EQ(ax::range(ax(), el("p"), "AXVisibleCharacterRange"), std::nullopt);
}

TEST_F(Attributes, ChildrenPreferVisibleRowsThenVisibleChildren) {
  load(Json::parse(R"([
    {"id": "table", "role": "AXTable", "visible_rows": [], "children": [{"id": "t1"}]},
    {"id": "list", "role": "AXList", "attrs": {"AXVisibleRows": "x"}, "children": [{"id": "l1"}]},
    {"id": "group", "role": "AXGroup", "visible_children": [], "children": [{"id": "g1"}, {"id": "g2"}]},
    {"id": "scroll", "role": "AXScrollArea", "visible_children": ["s2"], "children": [{"id": "s1"}, {"id": "s2"}]},
    {"id": "broken", "role": "AXGroup", "attrs": {"AXChildren": {"error": "failure"}}}])"));
  // Returns the child elements themselves, passing the element's own role, since the choice of
  // attribute takes it into account.
  auto ids = [&](const std::string& id) {
    return ax::children(ax(), el(id), ax::str(ax(), el(id), "AXRole"));
  };
  // An empty list of visible rows is a real answer for a table: the child t1 must not appear.
  EXPECT_TRUE(ids("table").empty());
  // Here AXVisibleRows holds text instead of a list, so the ordinary children are used.
  ASSERT_EQ(ids("list").size(), 1u);
  EXPECT_TRUE(ax().equal(ids("list")[0], el("l1")));
  // Unlike empty visible rows, an empty list of visible children falls back to all the children.
  EXPECT_EQ(ids("group").size(), 2u);
  // A visible list with entries wins, so s1 is left out.
  ASSERT_EQ(ids("scroll").size(), 1u);
  EXPECT_TRUE(ax().equal(ids("scroll")[0], el("s2")));
  // A failed read of AXChildren gives an empty list.
  EXPECT_TRUE(ids("broken").empty());
}

TEST_F(Attributes, ValueSliceCutsAWindowAroundTheVisibleText) {
  std::string digits;
  for (int k = 0; k < 10000; ++k) digits += static_cast<char>('0' + k % 10);
  load(Json::array({{{"id", "area"}, {"role", "AXTextArea"}, {"value", digits}, {"visible_range", {5000, 10}}}}));
  const std::set<std::string>& textRoles = handrel::textRoles();
  Json slice = ax::valueSlice(ax(), el("area"), "AXTextArea", 600, textRoles);
  // The window starts 100 units before the visible text: 5000 - 100 = 4900.
  EXPECT_EQ(slice["value_start"], 4900);
  EXPECT_EQ(slice["value"], digits.substr(4900, 600));
  EXPECT_EQ(slice["value_len"], 10000);
  EXPECT_EQ(slice["truncated"], true);

  // The start is kept between 0 and the length less the window. For 9950, 9850 would leave only
  // 150 units, so it moves back to 10000 - 600 = 9400; for 50, -50 becomes 0; 700 simply gives
  // 600.
  struct Case {
    int64_t visible, start;
  } cases[] = {{9950, 9400}, {50, 0}, {100, 0}, {700, 600}};
  for (const auto& c : cases) {
    load(Json::array({{{"id", "area"}, {"role", "AXTextArea"}, {"value", digits}, {"visible_range", {c.visible, 5}}}}));
    EXPECT_EQ(ax::valueSlice(ax(), el("area"), "AXTextArea", 600, textRoles)["value_start"], c.start) << c.visible;
  }
  load(Json::array({{{"id", "button"}, {"role", "AXButton"}, {"value", digits}, {"visible_range", {5000, 10}}},
                    {{"id", "empty"}, {"role", "AXTextArea"}, {"value", ""}},
                    {{"id", "exact"}, {"role", "AXTextArea"}, {"value", digits.substr(0, 6000)}},
                    {{"id", "over"}, {"role", "AXTextArea"}, {"value", digits.substr(0, 6001)}}}));
  // A button is not a text role, so its visible range is ignored and the slice starts at 0.
  EXPECT_EQ(ax::valueSlice(ax(), el("button"), "AXButton", 600, textRoles)["value_start"], 0);
  // An empty value comes alone, without a length or a start.
  EXPECT_EQ(ax::valueSlice(ax(), el("empty"), "AXTextArea", 600, textRoles), Json({{"value", ""}}));
  // At exactly the limit there is no "truncated" key, not one that is false; one unit more, as in
  // "over" below, sets it.
  EXPECT_EQ(ax::valueSlice(ax(), el("exact"), "AXTextArea", 6000, textRoles),
            Json({{"value", digits.substr(0, 6000)}, {"value_len", 6000}, {"value_start", 0}}));
  Json over = ax::valueSlice(ax(), el("over"), "AXTextArea", 6000, textRoles);
  EXPECT_EQ(over["value"], digits.substr(0, 6000));
  EXPECT_EQ(over["truncated"], true);
}

// The literal is written in two pieces because the 'e' would otherwise be read as another hex
// digit of the escape before it.
TEST_F(Attributes, ValueSliceCountsUtf16Units) {
  // é is one unit, 😀 two, e + combining acute two.
  const std::string value = "\xC3\xA9\xF0\x9F\x98\x80" "e\xCC\x81";
  load(Json::array({{{"id", "f"}, {"role", "AXTextField"}, {"value", value}}}));
  const std::set<std::string>& textRoles = handrel::textRoles();
  Json whole = ax::valueSlice(ax(), el("f"), "AXTextField", 5, textRoles);
  // 1 + 2 + 2 units; the same text has ten bytes in UTF-8.
  EXPECT_EQ(whole["value_len"], 5);
  EXPECT_FALSE(whole.contains("truncated"));
  Json cut = ax::valueSlice(ax(), el("f"), "AXTextField", 2, textRoles);
  // A limit of 2 takes the first letter and half of the emoji. The expected half comes from
  // utf16Slice, so both sides write a lone surrogate in the same way.
  EXPECT_EQ(cut["value"], "\xC3\xA9" + text::utf16Slice(value, 1, 1));  // through the surrogate pair
  EXPECT_EQ(cut["value_len"], 5);
}

TEST_F(Attributes, CheckedStateByRole) {
  load(Json::parse(R"([
    {"id": "radio0", "role": "AXRadioButton", "value": 0},
    {"id": "box1", "role": "AXCheckBox", "value": 1},
    {"id": "mixed", "role": "AXCheckBox", "value": 2},
    {"id": "boxText", "role": "AXCheckBox", "value": "1"},
    {"id": "marked", "role": "AXMenuItem", "mark": "✓"},
    {"id": "unmarked", "role": "AXMenuItem", "mark": ""},
    {"id": "button", "role": "AXButton", "value": 1}])"));
  // For check boxes and radio buttons only 1 is checked, so the mixed value 2 is false, while the
  // text "1" gives no state. A menu item is checked by its mark, and an empty mark means no state
  // instead of false. A button has none even with the value 1.
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"radio0", false}, {"box1", true},         {"mixed", false},        {"boxText", std::nullopt},
      {"marked", true},  {"unmarked", std::nullopt}, {"button", std::nullopt},
  };
  for (const auto& [id, expected] : cases) {
    auto e = el(id);
    EXPECT_EQ(ax::checkedState(ax(), e, ax::str(ax(), e, "AXRole")), expected) << id;
  }
}

TEST_F(Attributes, PerformCountsCannotCompleteAsDoneAndSetsItsTimeout) {
  load(Json::parse(R"([
    {"id": "box", "role": "AXCheckBox", "value": 0, "actions": ["AXPress"]},
    {"id": "slow", "role": "AXButton", "actions": ["AXPress"], "action_answers": {"AXPress": -25204}},
    {"id": "broken", "role": "AXButton", "actions": ["AXPress"], "action_answers": {"AXPress": "failure"}},
    {"id": "text", "role": "AXStaticText"}])"));
  auto box = el("box");
  EXPECT_TRUE(ax::perform(ax(), box, "AXPress"));
  // The timeout set for the action remains on the element afterwards.
  EXPECT_EQ(sim().messagingTimeout(box), 1.5f);
  EXPECT_EQ(ax::checkedState(ax(), box, "AXCheckBox"), true);  // toggled
  // The numeric answer of "slow" counts as success, because the action may still have been carried
  // out; the "failure" answer below does not.
  EXPECT_TRUE(ax::perform(ax(), el("slow"), "AXPress"));
  EXPECT_FALSE(ax::perform(ax(), el("broken"), "AXPress"));
  // An action the element does not offer fails as well.
  EXPECT_FALSE(ax::perform(ax(), el("text"), "AXPress"));
  EXPECT_EQ(ax::actions(ax(), el("box")), (platform::StringList{"AXPress"}));
  EXPECT_TRUE(ax::actions(ax(), el("text")).empty());
}

TEST_F(Attributes, ApplicationElementExposesWindowsMenuBarAndWindowNumbers) {
  load(Json::array(), {{"menu_bar", {{"id", "bar"}, {"role", "AXMenuBar"}, {"frame", {0, 0, 1440, 24}}}}});
  auto app = ax().applicationElement(kPid);
  auto windows = ax::elementListAttr(ax(), app, "AXWindows");
  // The presence test must come first, as the size is read through the optional.
  ASSERT_TRUE(windows && windows->size() == 1);
  EXPECT_TRUE(ax().equal((*windows)[0], ax::elementAttr(ax(), app, "AXFocusedWindow")));
  // The scene names a focused window but no main one, which reads as null.
  EXPECT_EQ(ax::elementAttr(ax(), app, "AXMainWindow"), nullptr);
  // The number given to the window in sceneWith.
  EXPECT_EQ(ax().windowNumber((*windows)[0]).value, 7u);
  EXPECT_TRUE(ax().equal(ax::elementAttr(ax(), app, "AXMenuBar"), el("bar")));
  // The parent of a top-level window is the application element.
  EXPECT_TRUE(ax().equal(ax::elementAttr(ax(), (*windows)[0], "AXParent"), app));
  EXPECT_EQ(ax::ownerPid(ax(), (*windows)[0]), kPid);

  // A window moves with its contents and can be raised; the application can be made frontmost.
  EXPECT_EQ(ax().setAttribute((*windows)[0], "AXPosition", Point{10, 20}), platform::AxError::Success);
  // Only the origin changes; the size of 500 by 400 stays as loaded.
  EXPECT_EQ(ax::frame(ax(), (*windows)[0]), (Rect{10, 20, 500, 400}));
  EXPECT_TRUE(ax::perform(ax(), (*windows)[0], "AXRaise"));
  EXPECT_EQ(ax().isAttributeSettable(app, "AXFrontmost").value, true);
  EXPECT_EQ(ax().setAttribute(app, "AXFrontmost", platform::Number{1, true}), platform::AxError::Success);
  // Read through the system-wide element, to show that setting AXFrontmost on the application
  // changes what the whole desktop reports.
  EXPECT_EQ(ax::ownerPid(ax(), ax::elementAttr(ax(), ax().systemWideElement(), "AXFocusedApplication")), kPid);
}

TEST_F(Attributes, VanishedAndUntrustedElementsReadAsEmpty) {
  load(Json::parse(R"([{"id": "b", "role": "AXButton", "title": "OK", "gone_at_ms": 100}])"));
  auto b = el("b");
  EXPECT_EQ(ax::str(ax(), b, "AXTitle"), "OK");
  // The clock takes seconds, so 0.1 reaches the button's gone_at_ms of 100 exactly.
  harness_->desktop().clock.advance(0.1);
  // The reference taken earlier is still usable, but its title now reads as empty.
  EXPECT_EQ(ax::str(ax(), b, "AXTitle"), "");
  // The window itself remains and no longer lists the button.
  EXPECT_TRUE(ax::children(ax(), el("w"), "AXWindow").empty());

  Json scene = sceneWith(Json::parse(R"([{"id": "b", "role": "AXButton", "title": "OK"}])"));
  scene["permissions"] = {{"accessibility", false}};
  harness_ = std::make_unique<SimHarness>(scene);
  // The simulation still finds the element by id, but without the accessibility permission reading
  // its title gives nothing.
  EXPECT_EQ(ax::str(ax(), el("b"), "AXTitle"), "");
}

// Delays pass on the simulated clock, so the test checks exact times without waiting for them.
TEST_F(Attributes, SlowElementsTakeVirtualTimeUpToTheirTimeout) {
  load(Json::parse(R"([{"id": "slow", "role": "AXButton", "title": "Go", "delay_ms": 2000}])"));
  auto slow = el("slow");
  auto& clock = harness_->desktop().clock;
  EXPECT_EQ(ax::str(ax(), slow, "AXTitle"), "Go");
  // The element answers after its full delay of 2000 ms, that is 2000000 microseconds.
  EXPECT_EQ(clock.nowMicros(), 2000000u);
  ax().setMessagingTimeout(slow, 1.5f);
  EXPECT_EQ(ax::str(ax(), slow, "AXTitle"), "");
  // With a timeout of 1.5 s the second read gives up before the 2 s answer and costs only the
  // timeout: 2000000 + 1500000.
  EXPECT_EQ(clock.nowMicros(), 3500000u);
  // The read that timed out is counted too.
  EXPECT_EQ(sim().calls("copy:AXTitle"), 2u);
}

}  // namespace
}  // namespace handrel
