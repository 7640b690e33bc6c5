// Pointer, keyboard and scroll synthesis: the exact events, their fields and
// their virtual times, as the simulated desktop records them.

#include <gtest/gtest.h>

#include <sstream>

#include "sim_harness.h"
#include "text/utf16.h"

namespace handrel {
namespace {

using testing::SimHarness;

// One recorded event in a compact, readable form:
//   mouse:  "<t_us> m<type> <x>,<y> b<button> c<click state> f<flags hex>"
//   key:    "<t_us> k<down|up> <code> f<flags hex> '<text>' <to>"
//   wheel:  "<t_us> w <w1>,<w2>,<w3> n<count> u<unit> @<x>,<y>"
// where <to> is "tap<n>" or "pid<n>".
std::string describe(const sim::PostedEvent& p) {
  const platform::Event& e = p.event;
  std::ostringstream out;
  out << p.atMicros << ' ';
  // Both key types share one form. The word down or up is taken from the event's keyDown field,
  // not from its type, so the expected strings check that field too.
  if (e.type == platform::event_type::KeyDown || e.type == platform::event_type::KeyUp) {
    // Stream manipulators stay in force, so the base goes back to decimal after the flags. The
    // target is the pid if one is set and the tap otherwise.
    out << 'k' << (e.keyDown ? "down" : "up") << ' ' << e.keyCode << " f" << std::hex << e.flags << std::dec << " '"
        << text::fromUtf16(e.unicode) << "' " << (p.pid ? "pid" + std::to_string(*p.pid)
                                                       : "tap" + std::to_string(static_cast<int>(p.tap)));
  } else if (e.type == platform::event_type::ScrollWheel) {
    out << "w " << e.wheel1 << ',' << e.wheel2 << ',' << e.wheel3 << " n" << e.wheelCount << " u"
        << static_cast<int>(e.scrollUnit) << " @" << e.location.x << ',' << e.location.y;
  } else {
    // Any type that is neither key nor wheel lands here, with its raw type number after the m. The
    // stream is left in hexadecimal after the flags.
    out << 'm' << e.type << ' ' << e.location.x << ',' << e.location.y << " b" << static_cast<int>(e.button) << " c"
        << e.clickState << " f" << std::hex << e.flags;
    // Without the switch back to decimal, pid 4242 would print as 1092. As the suffix appears only
    // for a set pid, an expected string without it also asserts that there is none.
    if (p.pid) out << " pid" << std::dec << *p.pid;  // mouse events never go to a process
  }
  return out.str();
}

// What one request did, as run() collects it: the reply without its id, the events it posted in
// describe() form, and the time it used.
struct Outcome {
  Json reply;
  std::vector<std::string> events;
  uint64_t micros;  // virtual time the request took
};

// Runs one request and isolates its effects. Time and event count are noted beforehand, so the
// result is relative to the request's start even on a harness that has already served others.
Outcome run(SimHarness& h, const Json& request) {
  const uint64_t start = h.desktop().clock.nowMicros();
  const size_t before = h.desktop().events.posted().size();
  Outcome out;
  out.reply = h.call(request);
  out.reply.erase("id");
  auto posted = h.desktop().events.posted();
  // Events before this index belong to earlier requests and are passed over.
  for (size_t k = before; k < posted.size(); ++k) {
    // The shift to request-relative time is made on a copy.
    auto shifted = posted[k];
    shifted.atMicros -= start;
    out.events.push_back(describe(shifted));
  }
  // This includes pauses after the last event, so it can exceed the last event's time: a single
  // click releases at 95000 but takes 165000.
  out.micros = h.desktop().clock.nowMicros() - start;
  return out;
}

// One row of a table test: a request as JSON text, and the events, duration and ok value expected
// from it.
struct Case {
  const char* name;
  const char* request;
  std::vector<std::string> events;
  uint64_t micros;
  // Rows for successful requests leave this out. A refused key name is expected to answer with ok
  // false rather than an error object.
  bool ok = true;
};

// Each case gets a harness of its own, so no cursor position, clock or event record carries over
// from the previous one. The scene is where a test can make event creation fail.
void check(const Case& c, const Json& scene = Json::object()) {
  SCOPED_TRACE(c.name);
  SimHarness h(scene);
  Outcome r = run(h, Json::parse(c.request));
  // The whole reply is compared, so an additional field would fail the case as well.
  EXPECT_EQ(r.reply, (Json{{"ok", c.ok}}));
  EXPECT_EQ(r.events, c.events);
  EXPECT_EQ(r.micros, c.micros);
}

TEST(Click, SendsPressPairsWithClickStatesAndPauses) {
  // The move comes first, then a 60 ms pause; each click adds 35 ms between press and release and
  // 70 ms after it. That makes 60 + 105n ms for n clicks: 165, 270 and 375. The click state rises
  // with each pair, and modifiers show on the buttons but not on the move.
  const Case cases[] = {
      {"single", R"({"cmd": "click", "x": 10, "y": 20})",
       {"0 m5 10,20 b0 c0 f0", "60000 m1 10,20 b0 c1 f0", "95000 m2 10,20 b0 c1 f0"}, 165000},
      {"count 0 is single", R"({"cmd": "click", "x": 1.5, "y": -2, "count": 0})",
       {"0 m5 1.5,-2 b0 c0 f0", "60000 m1 1.5,-2 b0 c1 f0", "95000 m2 1.5,-2 b0 c1 f0"}, 165000},
      {"double", R"({"cmd": "click", "x": 5, "y": 6, "count": 2})",
       {"0 m5 5,6 b0 c0 f0", "60000 m1 5,6 b0 c1 f0", "95000 m2 5,6 b0 c1 f0", "165000 m1 5,6 b0 c2 f0",
        "200000 m2 5,6 b0 c2 f0"},
       270000},
      {"count 7 is triple", R"({"cmd": "click", "x": 5, "y": 6, "count": 7})",
       {"0 m5 5,6 b0 c0 f0", "60000 m1 5,6 b0 c1 f0", "95000 m2 5,6 b0 c1 f0", "165000 m1 5,6 b0 c2 f0",
        "200000 m2 5,6 b0 c2 f0", "270000 m1 5,6 b0 c3 f0", "305000 m2 5,6 b0 c3 f0"},
       375000},
      {"right with modifiers on the buttons only", R"({"cmd": "click", "x": 7, "y": 8, "button": "right",
        "mods": ["cmd", "shift", "alt"]})",
       {"0 m5 7,8 b0 c0 f0", "60000 m3 7,8 b1 c1 f120000", "95000 m4 7,8 b1 c1 f120000"}, 165000},
      {"other button names click left", R"({"cmd": "click", "x": 7, "y": 8, "button": "middle", "count": 3,
        "mods": ["ctrl"]})",
       {"0 m5 7,8 b0 c0 f0", "60000 m1 7,8 b0 c1 f40000", "95000 m2 7,8 b0 c1 f40000", "165000 m1 7,8 b0 c2 f40000",
        "200000 m2 7,8 b0 c2 f40000", "270000 m1 7,8 b0 c3 f40000", "305000 m2 7,8 b0 c3 f40000"},
       375000},
      {"Right in capitals clicks left", R"({"cmd": "click", "button": "Right"})",
       {"0 m5 0,0 b0 c0 f0", "60000 m1 0,0 b0 c1 f0", "95000 m2 0,0 b0 c1 f0"}, 165000},
  };
  for (const Case& c : cases) check(c);
}

TEST(Drag, TravelsInTwelveStepsIn440Milliseconds) {
  // Press and steps carry click state 0 here, unlike a click, whose first press carries 1.
  std::vector<std::string> expected = {"0 m5 0,0 b0 c0 f0", "60000 m1 0,0 b0 c0 f0"};
  // The steps run from 140000 to 140000 + 11 * 20000 = 360000, each a twelfth of the way: 10
  // across and 5 down.
  for (int k = 1; k <= 12; ++k)
    expected.push_back(std::to_string(140000 + (k - 1) * 20000) + " m6 " + std::to_string(10 * k) + "," +
                       std::to_string(5 * k) + " b0 c0 f0");
  // The release follows the last step by 80 ms and ends the request, so the total time equals its
  // timestamp.
  expected.push_back("440000 m2 120,60 b0 c0 f0");
  // The request names cmd, yet the expected events have flags 0: a drag does not apply modifiers.
  check({"(0,0) to (120,60)", R"({"cmd": "drag", "x": 0, "y": 0, "x2": 120, "y2": 60, "mods": ["cmd"]})", expected,
         440000});
}

TEST(Drag, LastStepAndReleaseLandExactlyOnTheTarget) {
  SimHarness h;
  // The values are awkward for binary fractions: adding the rounded difference 1e-9 - 0.7 back to
  // 0.7 need not give exactly 1e-9. The end point therefore has to be hit exactly, not just
  // closely.
  h.call(Json{{"cmd", "drag"}, {"x", 0.1}, {"y", 0.7}, {"x2", 0.3}, {"y2", 1e-9}});
  auto posted = h.desktop().events.posted();
  // One move, one press, twelve steps and one release. Index 13 is the last step and 14 the
  // release.
  ASSERT_EQ(posted.size(), 15u);
  for (size_t k : {13u, 14u}) {
    EXPECT_EQ(posted[k].event.location.x, 0.3);
    EXPECT_EQ(posted[k].event.location.y, 1e-9);
  }
  EXPECT_EQ(h.call(Json{{"cmd", "cursor"}})["x"], 0.3);
}

TEST(Key, PressesAndReleasesWithFlagsToTheSessionOrAProcess) {
  // A key goes down at 0, up after 25 ms, and a further 50 ms pass before the request ends. An
  // unknown or absent name posts nothing and uses no time. Names are case-sensitive, so F1 is
  // unknown although f1 exists.
  const Case cases[] = {
      {"to the session", R"({"cmd": "key", "key": "return"})", {"0 kdown 36 f0 '' tap1", "25000 kup 36 f0 '' tap1"},
       75000},
      {"with modifiers", R"({"cmd": "key", "key": "\\", "mods": ["cmd", "shift", "cmd", "Cmd"]})",
       {"0 kdown 42 f120000 '' tap1", "25000 kup 42 f120000 '' tap1"}, 75000},
      {"to a process", R"({"cmd": "key", "key": "f1", "pid": 4242, "mods": ["option"]})",
       {"0 kdown 122 f80000 '' pid4242", "25000 kup 122 f80000 '' pid4242"}, 75000},
      {"negative pid goes to the session", R"({"cmd": "key", "key": "a", "pid": -5})",
       {"0 kdown 0 f0 '' tap1", "25000 kup 0 f0 '' tap1"}, 75000},
      {"unknown name", R"({"cmd": "key", "key": "F1", "pid": 4242})", {}, 0, false},
      {"no name", R"({"cmd": "key"})", {}, 0, false},
  };
  for (const Case& c : cases) check(c);
}

TEST(Type, WalksGraphemeClusters) {
  // A text cluster posts down and up at the same instant with key code 0 and the text attached,
  // then waits 12 ms. CR LF, LF and tab are sent as real keys at 75 ms each. So "a\r\nb" takes 12
  // + 75 + 12 = 99 ms, and three keys with a lone CR take 225 + 12 = 237 ms.
  const Case cases[] = {
      {"CR LF is one return", R"({"cmd": "type", "text": "a\r\nb"})",
       {"0 kdown 0 f0 'a' tap1", "0 kup 0 f0 'a' tap1", "12000 kdown 36 f0 '' tap1", "37000 kup 36 f0 '' tap1",
        "87000 kdown 0 f0 'b' tap1", "87000 kup 0 f0 'b' tap1"},
       99000},
      {"lone CR is text, LF and tab are keys", "{\"cmd\": \"type\", \"text\": \"\\r\\n\\n\\t\\r\", \"pid\": 9}",
       {"0 kdown 36 f0 '' pid9", "25000 kup 36 f0 '' pid9", "75000 kdown 36 f0 '' pid9", "100000 kup 36 f0 '' pid9",
        "150000 kdown 48 f0 '' pid9", "175000 kup 48 f0 '' pid9", "225000 kdown 0 f0 '\r' pid9",
        "225000 kup 0 f0 '\r' pid9"},
       237000},
      {"combining sequence stays together", "{\"cmd\": \"type\", \"text\": \"e\\u0301\\u1112\\u1161\\u11ab\"}",
       {"0 kdown 0 f0 'e\xCC\x81' tap1", "0 kup 0 f0 'e\xCC\x81' tap1",
        "12000 kdown 0 f0 '\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB' tap1",
        "12000 kup 0 f0 '\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB' tap1"},
       24000},
      {"emoji of several code points", R"({"cmd": "type", "text": "👨‍👩‍👧🇰🇷👍🏽"})",
       {"0 kdown 0 f0 '👨‍👩‍👧' tap1", "0 kup 0 f0 '👨‍👩‍👧' tap1", "12000 kdown 0 f0 '🇰🇷' tap1",
        "12000 kup 0 f0 '🇰🇷' tap1", "24000 kdown 0 f0 '👍🏽' tap1", "24000 kup 0 f0 '👍🏽' tap1"},
       36000},
      {"modifiers never reach typed text", R"({"cmd": "type", "text": "한", "mods": ["shift"]})",
       {"0 kdown 0 f0 '한' tap1", "0 kup 0 f0 '한' tap1"}, 12000},
      {"empty text", R"({"cmd": "type", "text": ""})", {}, 0},
      {"no text", R"({"cmd": "type", "pid": 3})", {}, 0},
  };
  for (const Case& c : cases) check(c);
}

TEST(Type, CarriesEveryUtf16UnitOfACluster) {
  SimHarness h;
  h.call(Json{{"cmd", "type"}, {"text", "👨‍👩‍👧"}});
  auto posted = h.desktop().events.posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].event.unicode, u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
  // Three emoji outside the basic plane take two units each and the two joiners one each, 8 in
  // all. Cutting the cluster short would break it apart.
  EXPECT_EQ(posted[0].event.unicode.size(), 8u);
}

TEST(Type, ThousandCharactersTakeTwelveSecondsOfVirtualTime) {
  SimHarness h;
  Outcome r = run(h, Json{{"cmd", "type"}, {"text", std::string(1000, 'x')}});
  // Each character makes a down and an up event and one 12 ms pause, hence 2000 events and 1000 *
  // 12 ms.
  EXPECT_EQ(r.events.size(), 2000u);
  EXPECT_EQ(r.micros, 12'000'000u);
}

TEST(Scroll, MovesThenPostsOneLineWheelEvent) {
  // The wheel event follows the move by 40 ms, with dy in the first wheel and dx in the second.
  // Both ends of the signed 32-bit range must pass through unchanged.
  const Case cases[] = {
      {"zero deltas still scroll", R"({"cmd": "scroll", "x": 30, "y": 40})",
       {"0 m5 30,40 b0 c0 f0", "40000 w 0,0,0 n2 u1 @30,40"}, 40000},
      {"vertical and horizontal", R"({"cmd": "scroll", "x": 1, "y": 2, "dy": -3, "dx": 5, "mods": ["cmd"]})",
       {"0 m5 1,2 b0 c0 f0", "40000 w -3,5,0 n2 u1 @1,2"}, 40000},
      {"extremes of 32 bits", R"({"cmd": "scroll", "dy": 2147483647, "dx": -2147483648})",
       {"0 m5 0,0 b0 c0 f0", "40000 w 2147483647,-2147483648,0 n2 u1 @0,0"}, 40000},
  };
  for (const Case& c : cases) check(c);
}

TEST(MoveMouse, PostsOneMoveAndMovesTheCursor) {
  // A move takes no time and ignores the modifiers it is given.
  check({"move", R"({"cmd": "move_mouse", "x": 300.5, "y": 20, "mods": ["cmd"]})", {"0 m5 300.5,20 b0 c0 f0"}, 0});
  SimHarness h;
  h.call(Json{{"cmd", "move_mouse"}, {"x", 12}, {"y", 34}});
  EXPECT_EQ(h.call(Json{{"cmd", "cursor"}}), (Json{{"x", 12.0}, {"y", 34.0}, {"id", 0}}));
}

TEST(Input, RefusesIdsAndAmountsBeyond32BitsBeforePostingAnything) {
  SimHarness h;
  // Each number lies outside the signed 32-bit range; 2147483648 is one above the largest delta
  // that the scroll test accepts. The negative pid is refused as well, although -5 merely selects
  // the session.
  for (const char* request : {R"({"cmd": "type", "text": "abc", "pid": 3000000000})",
                              R"({"cmd": "key", "key": "a", "pid": -3000000000})",
                              R"({"cmd": "scroll", "dy": 1, "dx": 2147483648})"}) {
    Json reply = h.call(Json::parse(request));
    EXPECT_EQ(reply["error"]["code"], "invalid_input") << request;
  }
  // A scroll starts with a move, so an empty record and an unmoved clock show that the amounts are
  // checked before any step is taken.
  EXPECT_TRUE(h.desktop().events.posted().empty());
  EXPECT_EQ(h.desktop().clock.nowMicros(), 0u);
}

TEST(Input, SkipsEventsThatCannotBeCreatedAndKeepsThePauses) {
  const Json keyboardFails = Json::parse(R"({"input": {"fail_events": {"keyboard": true}}})");
  // The time is the same 12 + 75 + 12 ms as with working events, and the reply is still ok: a
  // failed creation costs the event but not its pause.
  check({"no keyboard events", R"({"cmd": "type", "text": "a\nb"})", {}, 99000}, keyboardFails);
  check({"key still known", R"({"cmd": "key", "key": "tab"})", {}, 75000}, keyboardFails);
  check({"mouse unaffected", R"({"cmd": "click", "x": 1, "y": 1})",
         {"0 m5 1,1 b0 c0 f0", "60000 m1 1,1 b0 c1 f0", "95000 m2 1,1 b0 c1 f0"}, 165000},
        keyboardFails);

  // Creations are counted from 1 in the order move, press, release, press, release. The second and
  // fifth are thus the first press and the last release, and the three others keep their usual
  // times.
  const Json secondFails = Json::parse(R"({"input": {"fail_events": {"nth": [2, 5]}}})");
  check({"second and fifth creation fail", R"({"cmd": "click", "x": 1, "y": 1, "count": 2})",
         {"0 m5 1,1 b0 c0 f0", "95000 m2 1,1 b0 c1 f0", "165000 m1 1,1 b0 c2 f0"}, 270000},
        secondFails);
  check({"scroll event fails", R"({"cmd": "scroll", "x": 1, "y": 1})", {"0 m5 1,1 b0 c0 f0"}, 40000},
        Json::parse(R"({"input": {"fail_events": {"scroll": true}}})"));
  check({"mouse events fail", R"({"cmd": "drag", "x2": 1})", {}, 440000},
        Json::parse(R"({"input": {"fail_events": {"mouse": true}}})"));
}

TEST(Input, WorksWithoutAnEventSource) {
  SimHarness h(Json::parse(R"({"input": {"event_source": false}})"));
  // Confirms that the scene really removed the source, so that the events below are made without
  // one.
  EXPECT_FALSE(h.state().source);
  Outcome r = run(h, Json{{"cmd", "key"}, {"key", "space"}});
  EXPECT_EQ(r.events, (std::vector<std::string>{"0 kdown 49 f0 '' tap1", "25000 kup 49 f0 '' tap1"}));
}

}  // namespace
}  // namespace handrel
