// Applications at the wire: activation moves the front application ids
// through the main loop, and a launch completes on another thread.

#include <gtest/gtest.h>

#include "wire_process.h"

namespace handrel::testing {
namespace {

// A single scenario drives activation and launching against one helper process, and each request
// builds on the front application left by the one before, so the steps cannot be reordered. The
// scene holds one bundle that launches normally and one whose launch never completes, with a
// shortened wait for the latter.
const Json kScene = Json::parse(R"({
  "apps": [{"pid": 100, "bundle_id": "com.example.finder", "name": "Finder"},
           {"pid": 200, "bundle_id": "com.example.notes", "name": "Notes", "hidden": true}],
  "front": 100,
  "bundle_locations": [
    {"bundle_id": "com.example.mail", "path": "/Applications/Mail.app", "pid": 300, "name": "Mail"},
    {"bundle_id": "com.example.hang", "path": "/Applications/Hang.app", "launch": "never"}],
  "limits": {"launch_wait_ms": 1500}
})");

TEST(AppsWire, ActivationsAndLaunchesMoveTheFrontApplication) {
  WireProcess helper(kScene);
  // Nothing has been activated yet, so there is no previous application and the pid is 0.
  EXPECT_EQ(helper.request({{"cmd", "previous_front"}, {"id", 1}}), Json::parse(R"({"pid": 0, "id": 1})"));
  EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", 200}, {"id", 2}}), Json::parse(R"({"ok": true, "id": 2})"));
  // Notes was hidden in the scene; activating it also unhid it.
  EXPECT_EQ(helper.request({{"cmd", "front"}})["hidden"], false);
  EXPECT_EQ(helper.request({{"cmd", "previous_front"}})["pid"], 100);
  EXPECT_EQ(helper.request({{"cmd", "launch"}, {"bundle_id", "com.example.mail"}, {"id", 3}}),
            Json::parse(R"({"pid": 300, "id": 3})"));
  EXPECT_EQ(helper.request({{"cmd", "front"}})["name"], "Mail");
  // A launch counts as an activation: Mail is in front and Notes becomes the previous one.
  EXPECT_EQ(helper.request({{"cmd", "previous_front"}})["pid"], 200);
  // The bundle is found but never starts, so after the 1500 ms wait the reply is pid 0. Only an
  // unknown bundle, as in the next request, is an error.
  EXPECT_EQ(helper.request({{"cmd", "launch"}, {"bundle_id", "com.example.hang"}, {"id", 4}}),
            Json::parse(R"({"pid": 0, "id": 4})"));
  EXPECT_EQ(helper.request({{"cmd", "launch"}, {"bundle_id", "com.example.none"}, {"id", 5}}),
            Json::parse(R"({"error": {"code": "app_not_found", "message": "앱을 찾지 못함: com.example.none"}, "id": 5})"));
  // Finder, Notes and Mail; the launch that never completed added no entry.
  EXPECT_EQ(helper.request({{"cmd", "apps"}})["apps"].size(), 3u);
  EXPECT_EQ(helper.closeAndWait(), 0);
}

}  // namespace
}  // namespace handrel::testing
