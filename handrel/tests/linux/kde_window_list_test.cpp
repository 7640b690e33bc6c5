// KWin's window list as the list script answers it, and the numbers of its
// windows: stable for a window id, in this process and the next, distinct on
// a collision.

#include <gtest/gtest.h>

#include "platform/json.h"
#include "platform/linux/kde/kwin/kwin_windows.h"

namespace handrel::linux_desktop {
namespace {

// One well-formed entry in the list script's form; tests change or erase single fields to make the
// variants they need. An x11 value of 0 stands for a window without an X11 id.
Json entry(const std::string& id, const std::string& type) {
  return Json{{"id", id},         {"pid", 4321},        {"caption", "Notes"}, {"cls", "org.example.Notes"},
              {"res", "notes"},   {"desktopFile", "org.example.Notes"},     {"x11", 0},
              {"type", type},     {"above", false},     {"modal", false},     {"minimized", false},
              {"skipTaskbar", false}, {"active", true}, {"shown", true},      {"opacity", 0.5},
              {"frame", {10, 20, 300, 200}}, {"buffer", {0, 0, 340, 250}}, {"order", 3}, {"managed", 1}};
}

// The second entry differs from the first in its x11, modal, pid and type values, so the two
// together cover both the present and the absent form of the optional facts.
TEST(KdeWindowList, ReadsEachWindowsFacts) {
  WindowNumbers numbers;
  const std::string id = "{0a1b2c3d-0000-4000-8000-000000000001}";
  Json x11 = entry("{7fffffff-0000-4000-8000-000000000002}", "dialog");
  x11["x11"] = 4194316;
  x11["modal"] = true;
  x11["pid"] = 0;
  auto list = parseWindowList(Json::array({entry(id, "normal"), x11}).dump(), numbers);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  const KWinWindow& w = (*list)[0];
  EXPECT_EQ(w.uuid, id);
  // The number is the first eight hex digits of the id, read as a 32-bit value.
  EXPECT_EQ(w.number, 0x0a1b2c3du);
  EXPECT_EQ(w.pid, std::optional<int32_t>(4321));
  EXPECT_EQ(w.caption, "Notes");
  EXPECT_EQ(w.resourceClass, "org.example.Notes");
  EXPECT_EQ(w.resourceName, "notes");
  EXPECT_EQ(w.desktopFileName, "org.example.Notes");
  EXPECT_FALSE(w.x11Window);
  EXPECT_EQ(w.type, WindowType::Normal);
  EXPECT_TRUE(w.active && w.shown);
  EXPECT_EQ(w.opacity, 0.5);
  EXPECT_EQ(w.frame, (Rect{10, 20, 300, 200}));
  EXPECT_EQ(w.buffer, (Rect{0, 0, 340, 250}));
  // This comes from the "managed" field (1), not from "order" (3).
  EXPECT_EQ(w.managedOrder, 1);

  const KWinWindow& x = (*list)[1];
  EXPECT_EQ(x.x11Window, std::optional<uint32_t>(4194316u));
  EXPECT_EQ(x.type, WindowType::Dialog);
  EXPECT_TRUE(x.states.modal);
  EXPECT_FALSE(x.pid);  // 0: unknown
  EXPECT_EQ(x.number, 0x7fffffffu);
}

// An entry without a frame, one with an empty id and a bare number are skipped one by one, while
// the entry with the unknown type stays. So one window survives out of four.
TEST(KdeWindowList, LeavesOutWhatIsNotAWindowAndRefusesWhatIsNotAList) {
  WindowNumbers numbers;
  Json noFrame = entry("{11111111-0000-4000-8000-000000000000}", "normal");
  noFrame.erase("frame");
  Json noId = entry("", "normal");
  Json badType = entry("{22222222-0000-4000-8000-000000000000}", "a new kind");
  auto list = parseWindowList(Json::array({noFrame, noId, 7, badType}).dump(), numbers);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].type, WindowType::Normal);  // an unknown type reads as a normal window
  // A JSON object and text that does not parse both fail as a whole, unlike a single bad entry.
  EXPECT_FALSE(parseWindowList("{}", numbers));
  EXPECT_FALSE(parseWindowList("not json", numbers));
}

// The first id to claim its leading bits gets them as its number; a later id with the same bits
// gets another. The number of a colliding window therefore depends on the order in which ids were
// seen, so the order of these calls matters.
TEST(KdeWindowList, NumbersStayWithTheirWindowAndNeverCollide) {
  WindowNumbers numbers, another;
  const std::string a = "{12345678-aaaa-4000-8000-000000000000}", b = "{12345678-bbbb-4000-8000-000000000000}";
  const uint32_t first = numbers.numberOf(a);
  EXPECT_EQ(first, 0x12345678u);
  EXPECT_EQ(another.numberOf(a), first);  // another process gives the same number
  EXPECT_EQ(numbers.numberOf(a), first);
  const uint32_t second = numbers.numberOf(b);  // same leading bits
  EXPECT_NE(second, first);
  // Both numbers lead back to their own id, so the collision did not overwrite the earlier entry.
  EXPECT_EQ(numbers.uuidOf(first), std::optional<std::string>(a));
  EXPECT_EQ(numbers.uuidOf(second), std::optional<std::string>(b));
  EXPECT_FALSE(numbers.uuidOf(42));
  // The leading digits are all zero here, yet the number must not be 0.
  EXPECT_NE(numbers.numberOf("{00000000-0000-4000-8000-000000000000}"), 0u);
}

}  // namespace
}  // namespace handrel::linux_desktop
