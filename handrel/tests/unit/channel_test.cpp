// The request channel in-process: reply shapes, coercions, the JSON writer
// and UTF-16 cutting.

#include <gtest/gtest.h>

#include "sim_harness.h"
#include "text/utf16.h"
#include "wire/arguments.h"
#include "wire/errors.h"
#include "wire/json_writer.h"

namespace handrel {
namespace {

using testing::SimHarness;

TEST(JsonWriter, WritesCompactTextAndRefusesNonFiniteNumbers) {
  // Numbers, booleans and null are written without any blanks between tokens.
  EXPECT_EQ(serializeCompact(Json{{"a", 1}, {"b", Json::array({true, nullptr, 0.5, "x"})}}),
            R"({"a":1,"b":[true,null,0.5,"x"]})");
  // The quote, backslash, newline and control character are escaped, while the slash stays as it
  // is.
  EXPECT_EQ(serializeCompact(Json{{"s", "\"\\\n\x01/"}}), R"({"s":"\"\\\n\u0001/"})");
  // A non-finite number makes the whole result empty instead of being written as null, and the
  // next line shows that nesting depth does not matter.
  EXPECT_FALSE(serializeCompact(Json{{"x", std::numeric_limits<double>::infinity()}}));
  EXPECT_FALSE(serializeCompact(Json::array({Json{{"y", std::nan("")}}})));
}

TEST(JsonWriter, EscapesLoneSurrogatesAndInvalidBytes) {
  std::string grinning = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  std::string firstHalf = text::utf16Slice(grinning, 0, 1);
  std::string secondHalf = text::utf16Slice(grinning, 1, 1);
  EXPECT_EQ(serializeCompact(Json(firstHalf)), R"("\ud83d")");
  EXPECT_EQ(serializeCompact(Json(secondHalf)), R"("\ude00")");
  EXPECT_EQ(serializeCompact(Json(grinning)), "\"" + grinning + "\"");
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the \x
  // escape. A byte that can never occur in UTF-8 becomes U+FFFD.
  EXPECT_EQ(serializeCompact(Json(std::string("a\xFF" "b"))), R"("a\ufffdb")");
  EXPECT_EQ(serializeCompact(Json(firstHalf + "é")), "\"\\ud83dé\"");
}

TEST(Utf16, MeasuresAndCutsInCodeUnits) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80" "e\xCC\x81";  // a é 😀 e+◌́
  // The units add up as 1 for a, 1 for é, 2 for the emoji, 1 for e and 1 for the combining accent.
  EXPECT_EQ(text::utf16Length(text), 6);
  EXPECT_EQ(text::utf16Slice(text, 1, 1), "\xC3\xA9");
  EXPECT_EQ(text::utf16Slice(text, 2, 2), "\xF0\x9F\x98\x80");
  // A length beyond the end is cut to what is left, and a start beyond the end gives an empty
  // string.
  EXPECT_EQ(text::utf16Slice(text, 4, 100), "e\xCC\x81");
  EXPECT_EQ(text::utf16Slice(text, 9, 3), "");
  EXPECT_EQ(text::fromUtf16(text::toUtf16(text)), text);
}

struct CoercionCase {
  const char* request;
  double d;
  int64_t i;
  const char* s;
  bool boolean;  // default true
};

TEST(Arguments, CoerceLenientlyWithDefaults) {
  // Fractions are cut toward zero, so -12.9 gives -12, and integers too large for 64 bits stop at
  // the nearest limit. Strings are not parsed as numbers: "10" reads as 0. Values of an unsuitable
  // type fall back to the default just as a missing key does.
  const CoercionCase cases[] = {
      {R"({"v": 12.9})", 12.9, 12, "", true},
      {R"({"v": -12.9})", -12.9, -12, "", true},
      {R"({"v": true})", 1, 1, "", true},
      {R"({"v": false})", 0, 0, "", false},
      {R"({"v": 0})", 0, 0, "", false},
      {R"({"v": 1.0})", 1, 1, "", true},
      {R"({"v": 2})", 2, 2, "", true},
      {R"({"v": "10"})", 0, 0, "10", true},
      {R"({"v": null})", 0, 0, "", true},
      {R"({"v": [1]})", 0, 0, "", true},
      {R"({})", 0, 0, "", true},
      {R"({"v": 1e300})", 1e300, std::numeric_limits<int64_t>::max(), "", true},
      {R"({"v": -1e300})", -1e300, std::numeric_limits<int64_t>::min(), "", true},
      {R"({"v": 18446744073709551615})", 18446744073709551615.0, std::numeric_limits<int64_t>::max(), "", true},
  };
  for (const auto& c : cases) {
    Json request = Json::parse(c.request);
    Args args(request);
    SCOPED_TRACE(c.request);
    EXPECT_DOUBLE_EQ(args.d("v"), c.d);
    EXPECT_EQ(args.i("v"), c.i);
    EXPECT_EQ(args.s("v"), c.s);
    EXPECT_EQ(args.boolean("v", true), c.boolean);
  }
}

TEST(Arguments, ListsAreAllOrNothing) {
  Json request = Json::parse(R"({"mods": ["cmd", 1], "ok": ["a", "b"], "nums": [1, 2.7, true, 2],
                                 "badnums": [1, "2"], "w": 3, "h": "4"})");
  Args args(request);
  // One element of the wrong type empties the whole list, so a caller never acts on part of it.
  // Number lists convert each element as single values are: 2.7 becomes 2 and true becomes 1.
  EXPECT_TRUE(args.stringList("mods").empty());
  EXPECT_EQ(args.stringList("ok"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(args.numberList("nums"), (std::vector<int64_t>{1, 2, 1, 2}));
  EXPECT_TRUE(args.numberList("badnums").empty());
  EXPECT_EQ(args.optionalDouble("w"), 3.0);
  EXPECT_FALSE(args.optionalDouble("h"));
  EXPECT_FALSE(args.optionalDouble("missing"));
}

TEST(Arguments, NarrowingRefusesValuesOutOfRange) {
  // The values sit on both sides of each limit, and 1e30 must be refused rather than brought down
  // to the largest value.
  struct Case {
    const char* request;
    bool int32ok, uint32ok;
  } cases[] = {
      {R"({"v": 2147483647})", true, true},  {R"({"v": 2147483648})", false, true},
      {R"({"v": -2147483648})", true, false}, {R"({"v": -2147483649})", false, false},
      {R"({"v": 4294967295})", false, true},  {R"({"v": 4294967296})", false, false},
      {R"({"v": 1e30})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Json request = Json::parse(c.request);
    Args args(request);
    if (c.int32ok) EXPECT_NO_THROW(args.int32("v"));
    else EXPECT_THROW(args.int32("v"), HelperError);
    if (c.uint32ok) EXPECT_NO_THROW(args.uint32("v"));
    else EXPECT_THROW(args.uint32("v"), HelperError);
  }
}

TEST(RequestLoop, ReplyShapesAndIdEcho) {
  SimHarness harness;
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"", R"({"error":{"code":"bad_json","message":"JSON이 아님"}})"},
      {"[1,2]", R"({"error":{"code":"bad_json","message":"JSON이 아님"}})"},
      {"{\"cmd\":", R"({"error":{"code":"bad_json","message":"JSON이 아님"}})"},
      {R"({"id": 7})", R"({"error":{"code":"unknown_command","message":"알 수 없는 명령 "},"id":7})"},
      {R"({"cmd": "Apps", "id": "x"})", R"({"error":{"code":"unknown_command","message":"알 수 없는 명령 Apps"},"id":"x"})"},
      {R"({"cmd": "previous_front"})", R"({"pid":0,"id":0})"},
      {R"({"cmd": "previous_front", "id": null})", R"({"pid":0,"id":null})"},
      {R"({"cmd": "previous_front", "id": {"a": [1, false]}})", R"({"pid":0,"id":{"a":[1,false]}})"},
      {R"({"cmd": "cursor", "pid": 1e20, "id": 3})", R"({"x":0,"y":0,"id":3})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(harness.callLine(c.line), c.reply);
  }
}

TEST(RequestLoop, UnserialisableRepliesBecomeTheFallbackLine) {
  // The fallback replaces the entire reply, so even the valid id is lost.
  EXPECT_EQ(replyText(Json{{"x", std::numeric_limits<double>::infinity()}, {"id", 1}}), kFallbackLine);
  EXPECT_EQ(replyText(Json{{"x", 1.5}, {"id", 1}}), R"({"x":1.5,"id":1})");
}

TEST(RequestLoop, HostileLinesAreAnsweredNotFatal) {
  SimHarness harness;
  const std::string badJson = R"({"error":{"code":"bad_json","message":"JSON이 아님"}})";
  EXPECT_EQ(harness.callLine("{\"cmd\":\"tr\xFFusted\"}"), badJson);
  // The explicit length of 18 is needed because the string constructor would otherwise stop at the
  // NUL, which is the 17th byte.
  EXPECT_EQ(harness.callLine(std::string("{\"cmd\":\"trusted\"\0}", 18)), badJson);
  EXPECT_EQ(harness.callLine(std::string(100000, '[') + std::string(100000, ']')), badJson);
  // The nesting is deep enough to exhaust the stack of a naive recursive parser or writer, and the
  // id has to survive both ways. Comparing the first 20 characters covers the pid and six opening
  // brackets.
  std::string deepId = "{\"cmd\":\"previous_front\",\"id\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(harness.callLine(deepId).substr(0, 20), R"({"pid":0,"id":[[[[[[)");
  std::string longLine = R"({"cmd":"previous_front","pad":")" + std::string(1 << 20, 'x') + "\"}";
  EXPECT_EQ(harness.callLine(longLine), R"({"pid":0,"id":0})");
}

TEST(RequestLoop, ActivationsMoveTheFrontPidOnlyWhenTheyNameAnApplication) {
  HelperState state;
  state.activeFrontPid = 100;
  auto named = [](int32_t pid) {
    platform::RunningApp app;
    app.pid = pid;
    return platform::ActivationNotification{app};
  };
  // A notification without an application must leave both pids alone. Otherwise the second empty
  // one, after 300, would push 300 into previousFrontPid, where 200 is expected.
  observeActivation(state, platform::ActivationNotification{});
  EXPECT_EQ(state.previousFrontPid, 0);
  observeActivation(state, named(200));
  EXPECT_EQ(state.previousFrontPid, 100);
  EXPECT_EQ(state.activeFrontPid, 200);
  observeActivation(state, named(300));
  observeActivation(state, platform::ActivationNotification{});
  EXPECT_EQ(state.previousFrontPid, 200);
  EXPECT_EQ(state.activeFrontPid, 300);
}

}  // namespace
}  // namespace handrel
