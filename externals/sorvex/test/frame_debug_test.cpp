// Debug line forms and the Unicode helpers.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/debug.h"
#include "common/full_lowercase.h"
#include "common/unicode.h"

namespace sorvex {
namespace {

// Control characters, combining marks, format characters and line separators are escaped, by code
// point in lowercase hex without padding, while other printable text keeps its UTF-8 bytes. A byte
// that is not valid UTF-8 uses the separate form \x{ff}, so it can't be mistaken for the code
// point U+00FF.
TEST(DebugForms, QuotedEscapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nnext\ttab\rcr", "\"line\\nnext\\ttab\\rcr\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"\x01", "\"\\u{1}\""},
      {"\x7f", "\"\\u{7f}\""},
      {"e\xCC\x81", "\"e\\u{301}\""},                  // combining acute accent
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},  // precomposed: printable
      {"\xE2\x80\x8B", "\"\\u{200b}\""},               // zero width space (Cf)
      {"\xE2\x80\xA8", "\"\\u{2028}\""},               // line separator
      {"\xE4\xB8\xAD\xE6\x96\x87", "\"\xE4\xB8\xAD\xE6\x96\x87\""},
      {"bad\xFFz", "\"bad\\x{ff}z\""},
  };
  for (const auto& c : cases) EXPECT_EQ(debug::Quoted(c.in), c.out) << c.in;
}

TEST(DebugForms, List) {
  EXPECT_EQ(debug::List({}), "[]");
  EXPECT_EQ(debug::List({"a"}), "[\"a\"]");
  EXPECT_EQ(debug::List({"*.md", "x\"y"}), "[\"*.md\", \"x\\\"y\"]");
}

// Near 1.7e12 neighbouring doubles lie 2^-12, about 0.00024, apart, so the literals ending in
// .4567 and .4568 are the same double. The stored value is about .456787, which is why the
// expected text ends in 8.
TEST(DebugForms, Double) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0.0, "0"},
      {1000.0, "1000"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {1734326400123.4567, "1734326400123.4568"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {5e-324, nullptr},
  };
  for (const auto& c : cases) {
    // A null `out` marks a value whose text is too long to spell out here; 5e-324 is checked by
    // the round trip below instead.
    if (!c.out) continue;
    EXPECT_EQ(debug::Double(c.in), c.out);
  }
  // Shortest form reads back as the same double.
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 123456789.123456789, 5e-324, 1.7976931348623157e308}) {
    std::string text = debug::Double(d);
    // Even the smallest and largest doubles must be written in positional form, without an
    // exponent.
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
  }
  // NaN is unequal to itself, so the round trip comparison above could not check it.
  EXPECT_EQ(debug::Double(std::nan("")), "NaN");
}

TEST(DebugSwitch, LooksUpTheEnvironmentEveryTime) {
  // Cleared first, so that a value from the surrounding shell does not decide the result.
  unsetenv("SORVEX_DEBUG");
  EXPECT_FALSE(debug::Enabled());
  bool formatted = false;
  debug::Log("area", [&] {
    formatted = true;
    return std::string("x");
  });
  EXPECT_FALSE(formatted) << "nothing is formatted while SORVEX_DEBUG is unset";

  setenv("SORVEX_DEBUG", "", 1);
  EXPECT_TRUE(debug::Enabled()) << "the empty string counts as set";
  testing::internal::CaptureStderr();
  debug::Log("area", [] { return std::string("text 1"); });
  std::string err = testing::internal::GetCapturedStderr();
  // Pins the whole line: the area in brackets, one space, the text and a newline.
  EXPECT_EQ(err, "[area] text 1\n");
  // Leaves the variable unset for tests that run later in this process.
  unsetenv("SORVEX_DEBUG");
  EXPECT_FALSE(debug::Enabled());
}

TEST(Unicode, Nfc) {
  // "e" followed by U+0301 (CC 81) composes to the single code point U+00E9 (C3 A9), and text
  // already composed stays as it is.
  EXPECT_EQ(unicode::Nfc("e\xCC\x81"), "\xC3\xA9");
  EXPECT_EQ(unicode::Nfc("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(unicode::Nfc("plain.txt"), "plain.txt");
  // Hangul jamo compose to a syllable.
  EXPECT_EQ(unicode::Nfc("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), "\xED\x95\x9C");
  // Invalid bytes become U+FFFD.
  EXPECT_EQ(unicode::Nfc("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Unicode, TrimAndLowercase) {
  EXPECT_EQ(unicode::Trim("  a b \t\n"), "a b");
  EXPECT_EQ(unicode::Trim("\xE3\x80\x80x\xC2\xA0"), "x");  // ideographic space, NBSP
  // Text of white space alone trims to empty, which the scope planner takes as the whole root.
  EXPECT_EQ(unicode::Trim(" \t "), "");
  EXPECT_EQ(unicode::FullLowercase("ABC\xC3\x89"), "abc\xC3\xA9");
}

}  // namespace
}  // namespace sorvex
