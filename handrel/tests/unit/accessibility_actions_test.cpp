// Element actions in-process: reading text, pressing, the named actions and
// value writes, with their checks in order and every error text.

#include <gtest/gtest.h>

#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

// The pid under test, and below it a second application that owns none of the form's elements, for
// the owner checks.
constexpr int32_t kPid = 100;
constexpr int32_t kOtherPid = 200;

// The order of the children matters: an observation numbers the window 0 and the children 1 to 10
// in this order, and the tests use those numbers directly. Each child stands for one case, such as
// a row that can only be selected, a menu item that offers only AXPick, or a price field that
// rewrites its text with two decimals.
const char* kFormAx = R"({
  "windows": [{"id": "w", "role": "AXWindow", "title": "Form", "frame": [0, 0, 600, 400], "children": [
    {"id": "long", "role": "AXTextArea", "frame": [0, 0, 10, 10]},
    {"id": "popup", "role": "AXPopUpButton", "title": "Size", "frame": [0, 20, 10, 10], "actions": ["AXPress", "AXShowMenu"]},
    {"id": "label", "role": "AXStaticText", "value": "Total", "frame": [0, 40, 10, 10]},
    {"id": "checked", "role": "AXCheckBox", "title": "On", "value": 1, "frame": [0, 60, 10, 10], "actions": ["AXPress"]},
    {"id": "button", "role": "AXButton", "title": "Go", "frame": [0, 80, 10, 10], "actions": ["AXPress"]},
    {"id": "row", "role": "AXRow", "desc": "r", "frame": [0, 100, 10, 10], "settable": ["AXSelected"], "selected": false},
    {"id": "picker", "role": "AXMenuItem", "title": "Pick", "frame": [0, 120, 10, 10], "actions": ["AXPick"],
     "action_answers": {"AXPick": "cannot_complete"}},
    {"id": "price", "role": "AXTextField", "value": "", "frame": [0, 140, 10, 10], "settable": ["AXValue", "AXFocused"],
     "decimals": 2},
    {"id": "name", "role": "AXTextField", "value": "", "frame": [0, 160, 10, 10], "settable": ["AXValue"]},
    {"id": "password", "role": "AXTextField", "subrole": "AXSecureTextField", "value": "", "frame": [0, 180, 10, 10],
     "settable": ["AXValue"]}]}],
  "focused_window": "w"
})";

// Gives each test a fresh harness with both applications. Elements are addressed in two ways:
// "index" is a position in the last "ax" observation, while "h" is a position in the found list,
// which find fills directly without running a search command.
class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    // The letters repeat every 26 characters, so a piece read from a wrong offset nearly always
    // differs: position 9000 holds 'e', as 9000 % 26 is 4.
    for (int k = 0; k < 10000; ++k) text += static_cast<char>('a' + k % 26);
    longText_ = text;
    Json ax = Json::parse(kFormAx);
    // Child 0 is "long", which becomes observation number 1.
    ax["windows"][0]["children"][0]["value"] = text;
    Json scene = {{"apps", Json::array({{{"pid", kPid}, {"ax", ax}},
                                        {{"pid", kOtherPid},
                                         {"ax", Json::parse(R"({"windows": [{"id": "x", "role": "AXWindow",
                                           "title": "X", "frame": [0, 0, 10, 10]}], "focused_window": "x"})")}}})}};
    h_ = std::make_unique<SimHarness>(scene);
  }
  sim::SimAccessibility& sim() { return h_->desktop().accessibility; }
  Json call(Json request) { return h_->call(request); }
  // Fills `found` as a search would.
  void find(std::initializer_list<const char*> ids, int32_t pid = kPid) {
    // Clearing first makes h count from 0 again: after find({"button", "row"}) the button is 0 and
    // the row 1.
    h_->state().found.clear();
    for (const char* id : ids) h_->state().found.push_back(sim().element(pid, id));
  }
  // The requests in these tests carry no id, and their replies have id 0.
  Json error(const char* code, const std::string& message) {
    return {{"error", {{"code", code}, {"message", message}}}, {"id", 0}};
  }
  std::unique_ptr<SimHarness> h_;
  std::string longText_;
};

TEST_F(Actions, ReadTextReadsPiecesOfTheValue) {
  // The observation must come first, since read_text looks its index up there. max_value shortens
  // the value shown, but value_len still gives the full 10000.
  ASSERT_EQ(call({{"cmd", "ax"}, {"pid", kPid}, {"max_value", 100}})["elements"][1]["value_len"], 10000);
  // A missing or zero length means 6000. From 9000 only 1000 characters remain; a start of -5
  // becomes 0 with the length of 10 kept; 20000 becomes 10000 and yields nothing; the string "7"
  // is not taken as a number and reads from 0.
  struct Case {
    Json start, length;
    int64_t st, n;
  } cases[] = {
      {0, nullptr, 0, 6000}, {9000, 6000, 9000, 1000}, {-5, 10, 0, 10},
      {20000, 10, 10000, 0}, {10, 0, 10, 6000},        {"7", 3, 0, 3},
  };
  for (const auto& c : cases) {
    Json request = {{"cmd", "read_text"}, {"index", 1}, {"start", c.start}, {"length", c.length}};
    Json reply = call(request);
    // substr allows a start equal to the size, so the case at 10000 compares with an empty string
    // instead of throwing.
    EXPECT_EQ(reply["text"], longText_.substr(c.st, c.n)) << request;
    EXPECT_EQ(reply["start"], c.st) << request;
    EXPECT_EQ(reply["value_len"], 10000);
  }
}

TEST_F(Actions, ObservationNumbersGoStaleByRange) {
  const std::string stale = "요소 번호가 지난 관찰의 것이다. 다시 관찰한다";
  // Nothing has been observed yet, so even index 0 is out of range.
  EXPECT_EQ(call({{"cmd", "read_text"}, {"index", 0}}), error("stale_element", stale));
  size_t count = call({{"cmd", "ax"}, {"pid", kPid}})["elements"].size();
  // One window and ten children, which makes 10 the last valid index and 11 the first stale one.
  ASSERT_EQ(count, 11u);
  EXPECT_EQ(call({{"cmd", "read_text"}, {"index", 11}}), error("stale_element", stale));
  EXPECT_EQ(call({{"cmd", "read_text"}, {"index", -1}}), error("stale_element", stale));
  // Number 10 is the password field, whose value is empty.
  EXPECT_EQ(call({{"cmd", "read_text"}, {"index", 10}})["value_len"], 0);
  // The pid is wrong as well, which shows that the range is checked before the owner.
  EXPECT_EQ(call({{"cmd", "press"}, {"index", 11}, {"pid", 5}}), error("stale_element", stale));
  // read_text has no owner test: an observation of the other application is readable.
  call({{"cmd", "ax"}, {"pid", kOtherPid}});
  EXPECT_EQ(call({{"cmd", "read_text"}, {"index", 0}})["value_len"], 0);
}

TEST_F(Actions, PressPerformsOnlyAnOfferedPressForTheOwner) {
  call({{"cmd", "ax"}, {"pid", kPid}});  // 0 window, 1 long, 2 popup, 3 label, 4 checked, 5 button ...
  EXPECT_EQ(call({{"cmd", "press"}, {"index", 2}, {"pid", kPid}}),
            Json::parse(R"({"ok": true, "actions": ["AXPress", "AXShowMenu"], "id": 0})"));
  // A label that offers no actions gives ok false with an empty list, not an error.
  EXPECT_EQ(call({{"cmd", "press"}, {"index", 3}, {"pid", kPid}}),
            Json::parse(R"({"ok": false, "actions": [], "id": 0})"));
  // The popup above was already pressed; without the reset the count below would include it.
  sim().resetCalls();
  EXPECT_EQ(call({{"cmd", "press"}, {"index", 4}, {"pid", kOtherPid}}),
            error("not_allowed", "요소가 대상 앱 것이 아니다"));
  EXPECT_EQ(sim().calls("perform:AXPress"), 0u);
  // A request without a pid is refused in the same way as one with another application's pid.
  EXPECT_EQ(call({{"cmd", "press"}, {"index", 4}}), error("not_allowed", "요소가 대상 앱 것이 아니다"));
}

// Each request breaks its own check and, where possible, a later one too, so the error that comes
// back proves the order.
TEST_F(Actions, ActChecksRangeThenOwnerThenAction) {
  const std::string stale = "찾은 요소 번호가 지났다. 다시 찾는다";
  // The found list is still empty here.
  EXPECT_EQ(call({{"cmd", "act"}, {"h", 0}, {"pid", kPid}, {"action", "press"}}), error("stale_element", stale));
  find({"button"});
  EXPECT_EQ(call({{"cmd", "act"}, {"h", 1}, {"pid", kPid}, {"action", "dance"}}), error("stale_element", stale));
  EXPECT_EQ(call({{"cmd", "act"}, {"h", 0}, {"pid", kOtherPid}, {"action", "dance"}}),
            error("not_allowed", "요소가 대상 앱 것이 아니다"));
  // Action names are case-sensitive, and the message repeats the name as it was sent.
  EXPECT_EQ(call({{"cmd", "act"}, {"h", 0}, {"pid", kPid}, {"action", "Press"}}),
            error("invalid_input", "모르는 동작 Press"));
  // A missing action is treated as an empty name, so the message ends after the space.
  EXPECT_EQ(call({{"cmd", "act"}, {"h", 0}, {"pid", kPid}}), error("invalid_input", "모르는 동작 "));
}

TEST_F(Actions, ActPerformsPressCheckUncheckAndFocus) {
  find({"button", "row", "picker", "label", "checked", "price"});
  // The cases share one scene and must stay in this order: the checkbox starts checked, the first
  // "uncheck" presses it once, and the second finds it unchecked and presses nothing. The last
  // column counts AXPress alone, so selecting the row or performing AXPick leaves it at 0.
  // Checking the plain button gives up after three presses.
  struct Case {
    int h;
    const char* action;
    bool ok;
    uint64_t presses;
  } cases[] = {
      {0, "press", true, 1},    // AXPress
      {1, "press", true, 0},    // no press or pick: selects the row
      {2, "press", true, 0},    // AXPick that answers "cannot complete"
      {3, "press", false, 0},   // nothing to do
      {4, "check", true, 0},    // already checked
      {4, "uncheck", true, 1},  // one press unchecks it
      {4, "uncheck", true, 0},
      {0, "check", false, 3},   // a button never reads as checked
      {3, "check", false, 0},   // no AXPress at all
      {5, "focus", true, 0},
      {3, "focus", false, 0},
  };
  for (const auto& c : cases) {
    // Only the call counts start again for each case; the element states carry over.
    sim().resetCalls();
    EXPECT_EQ(call({{"cmd", "act"}, {"h", c.h}, {"pid", kPid}, {"action", c.action}}),
              Json({{"ok", c.ok}, {"id", 0}}))
        << c.h << " " << c.action;
    EXPECT_EQ(sim().calls("perform:AXPress"), c.presses) << c.h << " " << c.action;
  }
  auto& ax = sim();
  // Selected by the "press" on the row, which has no action of its own.
  EXPECT_EQ(std::get<platform::Number>(ax.copyAttribute(ax.element(kPid, "row"), "AXSelected").value).value, 1);
  EXPECT_EQ(ax.copyAttribute(ax.applicationElement(kPid), "AXFocusedUIElement").ok(), true);
  // The failed focus on the label came last and must leave the focus on the price field.
  EXPECT_TRUE(ax.equal(std::get<platform::ElementRef>(
                           ax.copyAttribute(ax.applicationElement(kPid), "AXFocusedUIElement").value),
                       ax.element(kPid, "price")));
  // The press sets this timeout on the element and leaves it there.
  EXPECT_EQ(ax.messagingTimeout(ax.element(kPid, "button")), 1.5f);
}

TEST_F(Actions, SetValueWritesAndReadsBack) {
  find({"name", "price", "label", "password"});
  EXPECT_EQ(call({{"cmd", "set_value"}, {"h", 0}, {"pid", kPid}, {"text", "Kim"}}),
            Json::parse(R"({"ok": true, "value": "Kim", "id": 0})"));
  EXPECT_EQ(sim().messagingTimeout(sim().element(kPid, "name")), 3.0f);
  // The field turns "12" into "12.00". The text read back differs from the text sent, so ok is
  // false and the actual value is returned.
  EXPECT_EQ(call({{"cmd", "set_value"}, {"h", 1}, {"pid", kPid}, {"text", "12"}}),
            Json::parse(R"({"ok": false, "unsupported": true, "value": "12.00", "id": 0})"));
  // The label's value is not settable, so the reply carries no value at all.
  EXPECT_EQ(call({{"cmd", "set_value"}, {"h", 2}, {"pid", kPid}, {"text", "x"}}),
            Json::parse(R"({"ok": false, "unsupported": true, "id": 0})"));
  EXPECT_EQ(call({{"cmd", "set_value"}, {"h", 3}, {"pid", kPid}, {"text", "secret"}}),
            error("secure_field", "비밀번호 칸에는 넣지 않는다"));
  // Only the name and price fields were written; the label and the password field were turned down
  // before any write.
  EXPECT_EQ(sim().calls("set:AXValue"), 2u);
  // The owner check comes before the secure field check, so the other pid gets not_allowed.
  EXPECT_EQ(call({{"cmd", "set_value"}, {"h", 3}, {"pid", kOtherPid}, {"text", "secret"}}),
            error("not_allowed", "요소가 대상 앱 것이 아니다"));
}

TEST_F(Actions, VanishedElementsStillResolveAndFailSoftly) {
  find({"button", "name"});
  // Both kinds of number must be taken while the elements still exist; the test is about
  // references that outlive them.
  call({{"cmd", "ax"}, {"pid", kPid}});
  sim().vanish(kPid, "button");
  sim().vanish(kPid, "name");
  sim().vanish(kPid, "long");
  EXPECT_EQ(call({{"cmd", "act"}, {"h", 0}, {"pid", kPid}, {"action", "press"}}), Json({{"ok", false}, {"id", 0}}));
  EXPECT_EQ(call({{"cmd", "set_value"}, {"h", 1}, {"pid", kPid}, {"text", "a"}}),
            Json::parse(R"({"ok": false, "unsupported": true, "id": 0})"));
  // The number is still in range, so this is an empty text and not a stale_element error.
  EXPECT_EQ(call({{"cmd", "read_text"}, {"index", 1}}), Json::parse(R"({"text": "", "start": 0, "value_len": 0, "id": 0})"));
}

}  // namespace
}  // namespace handrel
