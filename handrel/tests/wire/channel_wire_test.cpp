// The request channel at the wire: framing, reply order, end of input and
// the front-application tracking, through a real handrel-sim process.

#include <gtest/gtest.h>

#include "wire_process.h"

namespace handrel::testing {
namespace {

// Each test runs a helper process and checks how it turns lines of input into lines of output: one
// reply for each line, in the order received, until input ends. Most tests use this scene; others
// vary it or write raw bytes to reach cases that a well-formed request cannot. A clean end is an
// exit status of 0 after input is closed, whatever errors were answered before.
const Json kScene = Json::parse(R"({
  "permissions": {"accessibility": true, "screen_capture": false},
  "cursor": {"x": 12.5, "y": 40},
  "displays": [{"id": 1, "box": [0, 0, 1440, 900], "main": true},
               {"id": 7, "box": [-1920, -300, 1920, 1080]}],
  "apps": [{"pid": 100, "bundle_id": "com.example.finder", "name": "Finder"},
           {"pid": 200, "bundle_id": "com.example.notes", "name": "Notes"}],
  "front": 100
})");

TEST(ChannelWire, AnswersInOrderAndExitsCleanlyAfterAFinalLineWithoutNewline) {
  WireProcess helper(kScene);
  // Five lines: a request, an empty line, valid JSON that is not an object, an unknown command,
  // and a request without a newline. The second and third get the same error, which has no id
  // because none could be read.
  helper.write("{\"cmd\":\"trusted\",\"id\":1}\n\n[1]\n{\"cmd\":\"nope\",\"id\":\"s\"}\n{\"cmd\":\"cursor\"}");
  EXPECT_EQ(helper.readLine(), R"({"ax":true,"screen":false,"id":1})");
  EXPECT_EQ(helper.readLine(), R"({"error":{"code":"bad_json","message":"JSON이 아님"}})");
  EXPECT_EQ(helper.readLine(), R"({"error":{"code":"bad_json","message":"JSON이 아님"}})");
  EXPECT_EQ(helper.readLine(), R"({"error":{"code":"unknown_command","message":"알 수 없는 명령 nope"},"id":"s"})");
  // The last line is complete only once input ends, so the channel is closed before its reply is
  // read. That reply has id 0 because the request gave none.
  EXPECT_EQ(helper.closeAndWait(), 0);
  EXPECT_EQ(helper.readLine(), R"({"x":12.5,"y":40,"id":0})");
}

TEST(ChannelWire, ExitsAtOnceWhenInputClosesWhileIdle) {
  WireProcess helper(kScene);
  EXPECT_EQ(helper.closeAndWait(), 0);
}

// Writing to a channel whose reader has gone can raise SIGPIPE, which by default ends a process;
// the exit status shows that the helper was not ended that way.
TEST(ChannelWire, OutlivesAHostThatStopsReading) {
  WireProcess helper(kScene);
  helper.closeOutput();
  // Each reply fails to reach the host; the helper goes on reading.
  helper.send({{"cmd", "trusted"}, {"id", 1}});
  // The second request meets a channel on which a reply has already failed.
  helper.send({{"cmd", "cursor"}, {"id", 2}});
  EXPECT_EQ(helper.closeAndWait(), 0);
}

TEST(ChannelWire, ReportsDisplays) {
  WireProcess helper(kScene);
  EXPECT_EQ(helper.request({{"cmd", "displays"}, {"id", 2}}),
            Json::parse(R"({"displays": [{"id": 1, "box": [0, 0, 1440, 900], "main": true},
                                         {"id": 7, "box": [-1920, -300, 1920, 1080], "main": false}], "id": 2})"));
}

TEST(ChannelWire, ReportsAtMostSixteenDisplays) {
  Json scene = Json::object();
  for (int k = 1; k <= 20; ++k) scene["displays"].push_back({{"id", k}, {"box", {k * 100, 0, 100, 100}}});
  WireProcess helper(scene);
  Json reply = helper.request({{"cmd", "displays"}});
  // Twenty displays are given and the first sixteen are kept in order; the rest are dropped
  // without an error.
  ASSERT_EQ(reply["displays"].size(), 16u);
  EXPECT_EQ(reply["displays"][15]["id"], 16);
}

// The first activation makes 100 the previous application. The one without a pid must not disturb
// that, and the last would turn the answer into 200, so the request is answered before it takes
// effect.
TEST(ChannelWire, ScheduledActivationsMovePreviousFront) {
  Json scene = kScene;
  // At start 100 is in front; 200 becomes active at once, then a notification
  // without an application changes nothing, then 100 again after 1 s.
  scene["activations"] = Json::parse(R"([{"at_ms": 0, "pid": 200}, {"at_ms": 0}, {"at_ms": 1000, "pid": 100}])");
  WireProcess helper(scene);
  EXPECT_EQ(helper.request({{"cmd", "previous_front"}})["pid"], 100);
}

// Having an application in front at the start does not count as an activation.
TEST(ChannelWire, WithoutActivationsPreviousFrontIsZero) {
  WireProcess helper(kScene);
  EXPECT_EQ(helper.request({{"cmd", "previous_front"}, {"id", 5}}), Json::parse(R"({"pid": 0, "id": 5})"));
}

TEST(ChannelWire, SurvivesHostileInput) {
  WireProcess helper(kScene);
  // About a million open braces: the depth must end in an ordinary error, not in an exhausted
  // stack.
  helper.write(std::string(1 << 20, '{') + "\n");
  EXPECT_EQ(helper.readLine(), R"({"error":{"code":"bad_json","message":"JSON이 아님"}})");
  // The explicit length of 19 keeps the NUL byte; without it the string would stop there and the
  // line would have no end.
  helper.write(std::string("{\"cmd\":\"trusted\"\0}\n", 19));
  EXPECT_EQ(helper.readLine(), R"({"error":{"code":"bad_json","message":"JSON이 아님"}})");
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it, so the text is not valid.
  helper.write("{\"cmd\":\"trusted\",\"id\":\"\xC3\x28\"}\n");
  EXPECT_EQ(helper.readLine(), R"({"error":{"code":"bad_json","message":"JSON이 아님"}})");
  // This nesting is valid JSON, so the id must come back whole: 100000 opening and 100000 closing
  // brackets after the fixed part of the reply.
  helper.write("{\"cmd\":\"previous_front\",\"id\":" + std::string(100000, '[') + std::string(100000, ']') + "}\n");
  auto deep = helper.readLine();
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->size(), std::string(R"({"pid":0,"id":})").size() + 200000);
  // This command takes no pid, so a value far outside the integer range is ignored here and the
  // request succeeds.
  EXPECT_EQ(helper.request({{"cmd", "previous_front"}, {"pid", 1e300}, {"id", 9}})["id"], 9);
  EXPECT_EQ(helper.closeAndWait(), 0);
}

}  // namespace
}  // namespace handrel::testing
