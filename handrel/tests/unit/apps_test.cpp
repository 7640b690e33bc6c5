// Running applications, the front application, activation and launch,
// in-process over the simulated workspace.

#include <gtest/gtest.h>

#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

// Checks listing, activating and launching applications over a simulated workspace. kApps holds
// the processes already running and kLocations the ones that can be opened; sceneWith combines
// them with the settings of a test. A launch first looks for a running instance and activates it,
// and only otherwise opens the application and waits for completion up to `launch_wait_ms`. The
// tests read both the reply and the workspace, because an application may still start after its
// launch was answered with pid 0.
const Json kApps = Json::parse(R"([
  {"pid": 100, "bundle_id": "com.example.finder", "name": "Finder", "path": "/System/Finder.app"},
  {"pid": 110, "name": "tool"},
  {"pid": 120, "bundle_id": "com.example.menu", "name": "Menu Extra", "policy": "accessory"},
  {"pid": 130, "bundle_id": "com.example.daemon", "policy": "prohibited"},
  {"pid": 200, "bundle_id": "com.example.notes", "name": "Notes", "path": "/Applications/Notes.app", "hidden": true},
  {"pid": 201, "bundle_id": "com.example.notes", "name": "Notes", "path": "/Applications/Notes.app"}
])");

// Launches that complete get a generous bound, so that a slow machine does
// not turn them into timeouts; scenes that wait for a timeout shorten it.
Json sceneWith(Json extra) {
  // Entries of `extra` replace whole top-level keys and are not merged, so a test that passes
  // `limits` discards the 10000 ms set here.
  Json scene = {{"apps", kApps}, {"front", 100}, {"limits", {{"launch_wait_ms", 10000}}}};
  for (auto& [key, value] : extra.items()) scene[key] = value;
  return scene;
}

TEST(Apps, ListsRegularApplicationsWithTheirRecords) {
  SimHarness harness(sceneWith(Json::object()));
  // The accessory and prohibited processes are missing, while "tool", which states no policy,
  // counts as regular. Missing ids and paths become empty strings, and the order is that of the
  // scene.
  EXPECT_EQ(harness.call({{"cmd", "apps"}}), Json::parse(R"({"apps": [
    {"pid": 100, "bundle_id": "com.example.finder", "name": "Finder", "path": "/System/Finder.app", "active": true, "hidden": false},
    {"pid": 110, "bundle_id": "", "name": "tool", "path": "", "active": false, "hidden": false},
    {"pid": 200, "bundle_id": "com.example.notes", "name": "Notes", "path": "/Applications/Notes.app", "active": false, "hidden": true},
    {"pid": 201, "bundle_id": "com.example.notes", "name": "Notes", "path": "/Applications/Notes.app", "active": false, "hidden": false}
  ], "id": 0})"));
}

TEST(Apps, FrontReportsAnyPolicyAndIsEmptyWithoutOne) {
  // Unlike `apps`, `front` also reports an accessory application. A null front and a pid that is
  // not running both give a reply without any fields of an application.
  struct Case {
    Json front;
    Json reply;
  } cases[] = {
      {120, Json::parse(R"({"pid": 120, "bundle_id": "com.example.menu", "name": "Menu Extra", "path": "",
                            "active": true, "hidden": false, "id": 0})")},
      {nullptr, Json::parse(R"({"id": 0})")},
      {999, Json::parse(R"({"id": 0})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.front.dump());
    SimHarness harness(sceneWith({{"front", c.front}}));
    EXPECT_EQ(harness.call({{"cmd", "front"}}), c.reply);
  }
}

TEST(Activate, UnknownProcessesAreRefused) {
  SimHarness harness(sceneWith(Json::object()));
  // The string "200" is refused although process 200 runs: a pid has to be a number and is not
  // converted from text.
  for (Json pid : {Json(0), Json(999), Json("200"), Json(nullptr)}) {
    SCOPED_TRACE(pid.dump());
    EXPECT_EQ(harness.call({{"cmd", "activate"}, {"pid", pid}})["ok"], false);
  }
  // Finder is still in front, so a refused request has no side effect on the order of
  // applications.
  EXPECT_EQ(harness.desktop().workspace.frontmostApplication()->pid, 100);
}

TEST(Activate, UnhidesAndBringsToFrontEvenWhenAccessibilityRefuses) {
  for (bool trusted : {true, false}) {
    SCOPED_TRACE(trusted);
    SimHarness harness(sceneWith({{"permissions", {{"accessibility", trusted}}}}));
    // The fraction is cut off, giving 200. Rounding would give 201, which also runs and would go
    // unnoticed in the reply, but the checks on process 200 would fail.
    Json reply = harness.call({{"cmd", "activate"}, {"pid", 200.7}});
    // `ok` follows the accessibility permission, while unhiding and activation take effect in both
    // rounds. A false `ok` therefore does not mean that nothing happened.
    EXPECT_EQ(reply["ok"], trusted);
    auto app = harness.desktop().workspace.runningApplication(200);
    EXPECT_FALSE(app->hidden);
    EXPECT_TRUE(app->active);
  }
}

TEST(Launch, ActivatesTheFirstRunningInstanceWithoutLaunching) {
  SimHarness harness(sceneWith(Json::object()));
  // Processes 200 and 201 share this bundle id. The first in the list is chosen even though it is
  // hidden and the other is not.
  EXPECT_EQ(harness.call({{"cmd", "launch"}, {"bundle_id", "com.example.notes"}}), Json::parse(R"({"pid": 200, "id": 0})"));
  auto& workspace = harness.desktop().workspace;
  EXPECT_EQ(workspace.openCount(), 0);
  EXPECT_FALSE(workspace.runningApplication(200)->hidden);
  EXPECT_EQ(workspace.frontmostApplication()->pid, 200);
}

// One entry for each way a launch can end: success, failure with a message, no completion,
// completion without an application, and two delays. `real_delay_ms` passes in real time,
// `delay_ms` only when a test advances the virtual clock.
const Json kLocations = Json::parse(R"([
  {"bundle_id": "com.example.mail", "path": "/Applications/Mail.app", "pid": 300, "name": "Mail"},
  {"bundle_id": "com.example.broken", "path": "/Applications/Broken.app", "launch": "fails",
   "error": "“Broken” is damaged and can’t be opened."},
  {"bundle_id": "com.example.hang", "path": "/Applications/Hang.app", "launch": "never"},
  {"bundle_id": "com.example.empty", "path": "/Applications/Empty.app", "launch": "no_app"},
  {"bundle_id": "com.example.slow", "path": "/Applications/Slow.app", "pid": 310, "name": "Slow", "real_delay_ms": 600},
  {"bundle_id": "com.example.later", "path": "/Applications/Later.app", "pid": 320, "name": "Later", "delay_ms": 30000}
])");

TEST(Launch, UnknownApplicationsAreNotFound) {
  // A missing id and a number are both treated as an empty id, so the message ends after the
  // colon. Ids are compared with case: "com.example.NOTES" does not match the running
  // "com.example.notes".
  struct Case {
    Json request;
    const char* message;
  } cases[] = {
      {{{"cmd", "launch"}}, "앱을 찾지 못함: "},
      {{{"cmd", "launch"}, {"bundle_id", 5}}, "앱을 찾지 못함: "},
      {{{"cmd", "launch"}, {"bundle_id", "com.example.NOTES"}}, "앱을 찾지 못함: com.example.NOTES"},
  };
  SimHarness harness(sceneWith({{"bundle_locations", kLocations}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(harness.call(c.request)["error"], (Json{{"code", "app_not_found"}, {"message", c.message}}));
  }
  // None of the requests reached the point of opening anything.
  EXPECT_EQ(harness.desktop().workspace.openCount(), 0);
}

TEST(Launch, ReportsTheOutcomeOfOpening) {
  // Only the launch that never completes gets a short wait of 100 ms, because it has to run into
  // the bound. A completion without an application gives the same pid 0 as a time-out.
  struct Case {
    const char* bundleId;
    Json reply;
    int waitMs;
  } cases[] = {
      {"com.example.mail", Json::parse(R"({"pid": 300, "id": 0})"), 10000},
      {"com.example.broken", Json::parse(R"({"error": {"code": "launch_failed",
                                "message": "“Broken” is damaged and can’t be opened."}, "id": 0})"), 10000},
      {"com.example.hang", Json::parse(R"({"pid": 0, "id": 0})"), 100},
      {"com.example.empty", Json::parse(R"({"pid": 0, "id": 0})"), 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundleId);
    SimHarness harness(sceneWith({{"bundle_locations", kLocations}, {"limits", {{"launch_wait_ms", c.waitMs}}}}));
    EXPECT_EQ(harness.call({{"cmd", "launch"}, {"bundle_id", c.bundleId}}), c.reply);
    // The count goes up for every attempt to open, including the one that fails and the one that
    // never completes.
    EXPECT_EQ(harness.desktop().workspace.openCount(), 1);
  }
}

TEST(Launch, TheLaunchedApplicationRunsInFrontAndIsNotLaunchedTwice) {
  SimHarness harness(sceneWith({{"bundle_locations", kLocations}}));
  ASSERT_EQ(harness.call({{"cmd", "launch"}, {"bundle_id", "com.example.mail"}})["pid"], 300);
  EXPECT_EQ(harness.call({{"cmd", "front"}})["name"], "Mail");
  // A newly started application is appended, so it is the last in the list.
  EXPECT_EQ(harness.call({{"cmd", "apps"}})["apps"].back()["pid"], 300);
  EXPECT_EQ(harness.call({{"cmd", "launch"}, {"bundle_id", "com.example.mail"}})["pid"], 300);
  // The second launch found process 300 running and activated it, leaving the count at 1.
  EXPECT_EQ(harness.desktop().workspace.openCount(), 1);
}

TEST(Launch, ACompletionAfterTheBoundChangesNothing) {
  SimHarness harness(sceneWith({{"bundle_locations", kLocations}, {"limits", {{"launch_wait_ms", 100}}}}));
  auto& workspace = harness.desktop().workspace;
  // Real delay beyond the bound: the reply comes first, with pid 0.
  EXPECT_EQ(harness.call({{"cmd", "launch"}, {"bundle_id", "com.example.slow"}})["pid"], 0);
  // Waits for the outstanding completion, so the check below does not depend on how much of the
  // 600 ms has passed.
  workspace.drainCompletions();
  EXPECT_EQ(workspace.runningApplication(310)->pid, 310);  // it did start, late
  // Virtual delay: nothing happens until virtual time reaches it.
  EXPECT_EQ(harness.call({{"cmd", "launch"}, {"bundle_id", "com.example.later"}})["pid"], 0);
  EXPECT_FALSE(workspace.runningApplication(320));
  // The clock takes seconds: 30 reaches the 30000 ms delay of "Later" and makes its launch
  // complete.
  harness.desktop().clock.advance(30);
  EXPECT_EQ(workspace.frontmostApplication()->pid, 320);
  // The late launches now run: a new launch activates them instead.
  EXPECT_EQ(harness.call({{"cmd", "launch"}, {"bundle_id", "com.example.later"}})["pid"], 320);
  // One open each for "Slow" and "Later"; the last launch only activated.
  EXPECT_EQ(workspace.openCount(), 2);
}

TEST(Launch, ACompletionRacingTheBoundIsReadWholeOrNotAtAll) {
  Json locations = Json::parse(R"([{"bundle_id": "com.example.race", "path": "/Race.app", "pid": 400,
                                     "real_delay_ms": 20}])");
  // Delay and bound are both 20 ms, so either may come first. Several rounds, each with a fresh
  // harness, give both orders a chance to occur.
  for (int round = 0; round < 5; ++round) {
    SimHarness harness({{"bundle_locations", locations}, {"limits", {{"launch_wait_ms", 20}}}});
    Json reply = harness.call({{"cmd", "launch"}, {"bundle_id", "com.example.race"}});
    // Either outcome is correct: 400 if the completion arrived in time, 0 if the bound did.
    // Another value or a missing pid would mean the result was read while half written.
    EXPECT_TRUE(reply["pid"] == 0 || reply["pid"] == 400) << reply;
  }
}

}  // namespace
}  // namespace handrel
