// Unicode behaviour the scanner relies on: NFC against Unicode's own
// conformance file, white space against PropList.txt, and full lower-casing.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "common/unicode.h"
#include "common/full_lowercase.h"

namespace sorvex::scanner {
namespace {

constexpr const char* kNormalizationTest = "/usr/share/unicode/NormalizationTest.txt.bz2";
constexpr const char* kPropList = "/usr/share/unicode/PropList.txt";

// Returns the unpacked text, or an empty string if the file cannot be opened. Reading goes on
// until the status is no longer BZ_OK, which is also how the normal end of the stream shows.
std::string ReadBzip2(const char* path) {
  std::string text;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return text;
  int error = BZ_OK;
  BZFILE* bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
  char buffer[1 << 16];
  while (error == BZ_OK) {
    const int n = BZ2_bzRead(&error, bz, buffer, sizeof buffer);
    // The last block arrives together with the end status, so its bytes are added before the loop
    // tests the status again.
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  }
  BZ2_bzReadClose(&error, bz);
  std::fclose(file);
  return text;
}

// Four bytes are the longest UTF-8 form of a code point. The encoder returns the number of bytes
// written and adds no terminator, so the string is built from that count.
std::string Utf8(char32_t cp) {
  utf8proc_uint8_t buf[4];
  const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// "0044 0307" -> UTF-8 text.
std::string FromHexList(const std::string& field) {
  std::istringstream in(field);
  std::string hex, out;
  while (in >> hex) out += Utf8(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
  return out;
}

TEST(NfcConformanceTest, PassesEveryLineOfNormalizationTest) {
  const std::string text = ReadBzip2(kNormalizationTest);
  ASSERT_FALSE(text.empty()) << "cannot read " << kNormalizationTest;
  // The test data must be for the Unicode version the library implements.
  const std::string version = utf8proc_unicode_version();
  // Code points added in one Unicode version are unassigned in an older one. With data for another
  // version, lines could fail although the library is right, so the test stops here.
  ASSERT_NE(text.find("NormalizationTest-" + version + ".txt"), std::string::npos)
      << "library implements Unicode " << version;

  std::istringstream lines(text);
  std::string line;
  bool in_part1 = false;
  std::set<char32_t> part1;
  size_t checked = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '@') {
      // The flag holds until the next line that starts with "@", so just the lines of part 1 add
      // to the set used at the end.
      in_part1 = line.rfind("@Part1", 0) == 0;
      continue;
    }
    std::vector<std::string> c;
    std::istringstream fields(line);
    std::string field;
    // A line holds five columns divided by semicolons, followed by a comment. Stopping after five
    // leaves the comment unread. The columns c1 to c5 of the conformance rule are c[0] to c[4]
    // here.
    for (int i = 0; i < 5 && std::getline(fields, field, ';'); ++i) c.push_back(FromHexList(field));
    ASSERT_EQ(c.size(), 5u) << line;
    // c2 == NFC(c1) == NFC(c2) == NFC(c3); c4 == NFC(c4) == NFC(c5)
    EXPECT_EQ(unicode::Nfc(c[0]), c[1]) << line;
    EXPECT_EQ(unicode::Nfc(c[1]), c[1]) << line;
    EXPECT_EQ(unicode::Nfc(c[2]), c[1]) << line;
    EXPECT_EQ(unicode::Nfc(c[3]), c[3]) << line;
    EXPECT_EQ(unicode::Nfc(c[4]), c[3]) << line;
    // Each line of part 1 begins with a single code point, and stoul stops at the semicolon after
    // it.
    if (in_part1) part1.insert(static_cast<char32_t>(std::stoul(line, nullptr, 16)));
    ++checked;
  }
  // Without a lower bound the test would pass on a file from which almost no line was read.
  EXPECT_GT(checked, 10000u);
  // Every code point not listed in part 1 is its own NFC.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not characters of their own and have no valid UTF-8 form, so they are left
    // out along with the code points tested above.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || part1.count(cp)) continue;
    const std::string s = Utf8(cp);
    // An assertion ends the loop at the first difference; the range has more than a million code
    // points, and a general fault would otherwise print a message for each.
    ASSERT_EQ(unicode::Nfc(s), s) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(ValidUtf8Test, ReplacesEachMaximalSubpartOnce) {
  // Bytes that begin a valid sequence are replaced together by one mark; a byte that cannot
  // continue it starts anew. E2 82 is a proper beginning, so it gives one mark and the "z" after
  // it is kept. A0 may not follow ED, so ED, A0 and 80 give three marks, and F4 90 80 80 gives
  // four in the same way.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"a\xE2\x82", "a\xEF\xBF\xBD"},                      // truncated three-byte sequence
      {"a\xE2\x82z", "a\xEF\xBF\xBDz"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                   // truncated four-byte sequence
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // bytes that start nothing
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong: two subparts
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},  // valid é €
  };
  for (const auto& c : cases) EXPECT_EQ(sorvex::unicode::ToValidUtf8(c.in), c.out) << c.in;
}

// A byte of 0x80 or above anywhere, in the words read eight at a time or in
// the bytes after them, makes text non-ASCII.
TEST(IsAsciiTest, SeesAHighByteAtEveryPosition) {
  // Lengths up to 20 cover text shorter than one word, exactly one or two words, and two words
  // with up to four bytes left over.
  for (size_t length = 0; length <= 20; ++length) {
    std::string text(length, 'a');
    EXPECT_TRUE(unicode::IsAscii(text)) << length;
    for (size_t at = 0; at < length; ++at) {
      // The lowest and the highest byte outside ASCII: one has just the top bit set, the other all
      // bits.
      for (const char high : {'\x80', '\xFF'}) {
        std::string marked = text;
        marked[at] = high;
        EXPECT_FALSE(unicode::IsAscii(marked)) << length << " " << at;
      }
    }
  }
  // 0x7F is the last ASCII value, and NUL counts as ASCII as well. The explicit length keeps the
  // NUL inside the view.
  EXPECT_TRUE(unicode::IsAscii(std::string_view("\x7F\0", 2)));
}

TEST(WhiteSpaceTest, MatchesTheWhiteSpaceProperty) {
  std::ifstream in(kPropList);
  ASSERT_TRUE(in.good()) << "cannot read " << kPropList;
  std::set<char32_t> expected;
  std::string line;
  while (std::getline(in, line)) {
    // The semicolon and space belong to the search: without them, lines for Pattern_White_Space
    // would match too, and that is a different set.
    if (line.find("; White_Space") == std::string::npos) continue;
    const unsigned long first = std::stoul(line, nullptr, 16);
    unsigned long last = first;
    const size_t dots = line.find("..");
    // A range such as "2000..200A" gives 0x2000 as first and 0x200A as last. Dots count only
    // before the semicolon, because the comment at the end of a line can contain ".." too.
    if (dots != std::string::npos && dots < line.find(';')) last = std::stoul(line.substr(dots + 2), nullptr, 16);
    for (unsigned long cp = first; cp <= last; ++cp) expected.insert(static_cast<char32_t>(cp));
  }
  ASSERT_FALSE(expected.empty());
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Both directions are tested: a code point with the property must be recognised, and one
    // without it must not be.
    ASSERT_EQ(unicode::IsWhiteSpace(cp), expected.count(cp) == 1) << std::hex << static_cast<unsigned>(cp);
  }
}

struct LowerCase {
  const char* text;
  const char* lower;
};

class FullLowercaseTest : public testing::TestWithParam<LowerCase> {};

TEST_P(FullLowercaseTest, Lowers) { EXPECT_EQ(unicode::FullLowercase(GetParam().text), GetParam().lower); }

// The text has to be lowered as a whole, since a capital sigma depends on its neighbours: in "ΑΣ."
// a letter stands before it and none after, which gives the final form, while in "ΑΣ'Α" another
// letter follows. The result can also differ in length: "İ" takes two bytes and its lower case
// three.
INSTANTIATE_TEST_SUITE_P(
    Table, FullLowercaseTest,
    testing::Values(LowerCase{"PDF", "pdf"}, LowerCase{"a1.-_Z", "a1.-_z"}, LowerCase{"", ""},
                    LowerCase{"ÉTÉ", "été"}, LowerCase{"ÀÖØÞ", "àöøþ"}, LowerCase{"ǅ", "ǆ"},
                    LowerCase{"İ", "i\xCC\x87"},                 // one to two code points
                    LowerCase{"ΟΔΟΣ", "οδος"},                   // final sigma
                    LowerCase{"ΣΑ", "σα"}, LowerCase{"Σ", "σ"},  // not final: nothing cased before
                    LowerCase{"ΑΣ'Α", "ασ'α"},                   // case-ignorable inside the word
                    LowerCase{"ΑΣ.", "ας."}, LowerCase{"ẞ", "ß"}, LowerCase{"ДОК", "док"},
                    LowerCase{"ＰＤＦ", "ｐｄｆ"}));

}  // namespace
}  // namespace sorvex::scanner
