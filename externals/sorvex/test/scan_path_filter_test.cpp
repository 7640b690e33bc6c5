// Path filter decisions and their debug lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scanner/path_filter.h"

namespace sorvex::scanner {
namespace {

using Strings = std::vector<std::string>;

// For patterns that compile: the filter is taken out of the build result right after the check, so
// a faulty pattern has nothing to hand back. Tests of faulty patterns call BuildPathFilter
// themselves and read its error text.
PathFilter Build(const Strings& include, const Strings& exclude, const Strings& extensions) {
  PathFilterBuild build = BuildPathFilter(include, exclude, extensions);
  EXPECT_TRUE(build.filter.has_value()) << build.error;
  return std::move(*build.filter);
}

// One row: the three lists in the order Build takes them, the path asked about and the expected
// answer of KeepFile. The lists hold std::string, so an extension may carry a NUL byte; the path
// is a C string and ends at its first NUL.
struct FileCase {
  Strings include, exclude, extensions;
  const char* path;
  bool keep;
};

class FileDecisionTest : public testing::TestWithParam<FileCase> {};

// Each row builds its own filter, so no row can depend on what an earlier one asked. Answers from
// a filter in continued use are the subject of EntriesInTurnDecideAsAlone.
TEST_P(FileDecisionTest, KeepsOrSkips) {
  const FileCase& c = GetParam();
  PathFilter filter = Build(c.include, c.exclude, c.extensions);
  EXPECT_EQ(filter.KeepFile(c.path), c.keep) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileDecisionTest,
    testing::Values(
        FileCase{{}, {}, {}, "anything/at/all", true},
        FileCase{{"*.md"}, {}, {}, "a.md", true}, FileCase{{"*.md"}, {}, {}, "docs/a.md", false},
        FileCase{{"**/*.md"}, {}, {}, "docs/a.md", true},
        FileCase{{"**/*"}, {"**/*.md"}, {}, "docs/a.md", false},
        // Extensions: lower-cased on both sides, taken from the whole path.
        FileCase{{}, {}, {"PDF"}, "x.pdf", true}, FileCase{{}, {}, {"pdf"}, "x.PDF", true},
        FileCase{{}, {}, {".pdf"}, "x.pdf", false}, FileCase{{}, {}, {"pdf"}, "README", false},
        FileCase{{}, {}, {"pdf"}, ".pdf", true}, FileCase{{}, {}, {"2/readme"}, "v1.2/README", true},
        FileCase{{}, {}, {"pdf"}, "v1.2/README", false}, FileCase{{}, {}, {"ÉTÉ"}, "x.été", true},
        FileCase{{}, {}, {"İ"}, "x.i\xCC\x87", true}, FileCase{{}, {}, {"ΟΣ"}, "x.ος", true},
        // An ASCII extension as long as the longest ASCII one is tried; a
        // longer one is not, whatever the longer non-ASCII ones.
        FileCase{{}, {}, {"md", "MarkDown"}, "notes/a.MARKDOWN", true},
        FileCase{{}, {}, {"md", "ÉTÉÉTÉ"}, "notes/a.mdx", false},
        FileCase{{}, {}, {"md", "ÉTÉ"}, "notes/a.ÉtÉ", true},
        FileCase{{}, {}, {"md", "Markdown-Text"}, "notes/a.markdown-TEXT", true},
        FileCase{{}, {}, {"ÉTÉ"}, "x.e\xCC\x81te\xCC\x81", true},
        FileCase{{}, {}, {"pdf"}, "\xC3\xA9t\xC3\xA9/x.PDF", true},
        FileCase{{}, {}, {std::string("md\0", 3)}, "a.md", false},
        // Only 'A'..'Z' lower-case: '@' and '[' stand beside them.
        FileCase{{}, {}, {"a@z["}, "x.A@Z[", true}, FileCase{{}, {}, {"`{"}, "x.@[", false},
        FileCase{{}, {}, {""}, "a.", true}, FileCase{{}, {}, {"md"}, "a.", false},
        // The same from paths of eight bytes and more, whose ends are read
        // as one word.
        FileCase{{}, {}, {"txt"}, "abcd.TXT", true}, FileCase{{}, {}, {"a@z["}, "folder/x.A@Z[", true},
        FileCase{{}, {}, {"`{"}, "folder/x.@[", false}, FileCase{{}, {}, {"md"}, "folder/a.", false},
        FileCase{{}, {}, {""}, "folder/a.", true}, FileCase{{}, {}, {std::string("md\0", 3)}, "folder/a.md", false},
        // NFC: a decomposed name matches a composed pattern and vice versa.
        FileCase{{"caf\xC3\xA9.txt"}, {}, {}, "cafe\xCC\x81.txt", true},
        FileCase{{"cafe\xCC\x81.txt"}, {}, {}, "caf\xC3\xA9.txt", true},
        FileCase{{"caf?.txt"}, {}, {}, "cafe\xCC\x81.txt", true}));

// One filter deciding entry after entry, as a walk asks it: files and
// folders of one directory in a row, directories alternating (two of the
// same length in turn), a directory named in decomposed and composed form.
// Each decision is the one the path gets alone.
TEST(PathFilterTest, EntriesInTurnDecideAsAlone) {
  // The last exclude pattern spells its folder in composed form, while some entries below spell it
  // decomposed, so both spellings must lead to the same decision even when they alternate.
  const Strings include = {"**/keep/*.md", "top*"}, exclude = {"**/drop/**", "x/\xC3\xA9/**"};
  struct Entry {
    const char* path;
    bool folder;
    bool decision;  // keep or enter
  };
  // Neighbouring rows differ in one respect, to catch an answer reused for the wrong entry. "top"
  // is asked as a file, where "top*" keeps it, and then as a folder, where include patterns do not
  // count. "x/e" is a byte prefix of the decomposed "x/e\xCC\x81", yet the first is entered and
  // the second pruned. "keep", "abcd" and "drop" have the same length.
  const std::vector<Entry> entries = {
      {"keep/a.md", false, true},
      {"keep/b.txt", false, false},
      {"keep/drop", true, false},
      {"keep/c.md", false, true},
      {"keep/other", true, true},
      {"a/keep/d.md", false, true},
      {"keep/e.md", false, true},
      {"drop", true, false},
      {"drop/keep/f.md", false, false},
      {"abcd/keep/m.md", false, true},
      {"abcd/drop", true, false},
      {"a/keep/g.md", false, true},
      {"x/e\xCC\x81/keep/h.md", false, false},
      {"x/e\xCC\x81", true, false},
      {"x/\xC3\xA9/keep/i.md", false, false},
      {"x/\xC3\xA9", true, false},
      {"x/e", true, true},
      {"x/e/keep/j.md", false, true},
      {"top", false, true},
      {"top", true, true},
      {"topx.md", false, true},
      {"keep/k.md", false, true},
      {"x/e\xCC\x81/keep/l.md", false, false},
  };
  PathFilter filter = Build(include, exclude, {});
  for (const Entry& e : entries) {
    // This filter has seen no earlier entry. If the long-lived filter disagrees with it, something
    // was carried over from a previous question; if both agree but miss the table, the matching
    // itself is wrong.
    PathFilter alone = Build(include, exclude, {});
    const bool decision = e.folder ? filter.EnterDirectory(e.path) : filter.KeepFile(e.path);
    EXPECT_EQ(decision, e.decision) << e.path;
    EXPECT_EQ(decision, e.folder ? alone.EnterDirectory(e.path) : alone.KeepFile(e.path)) << e.path;
  }
}

// One row: the exclude patterns, the folder asked about and whether a walk should go into it.
// There is no include list, because the test supplies a fixed one.
struct DirectoryCase {
  Strings exclude;
  const char* path;
  bool enter;
};

class DirectoryDecisionTest : public testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryDecisionTest, EntersOrPrunes) {
  const DirectoryCase& c = GetParam();
  // The include pattern matches none of the paths in the table. If EnterDirectory consulted it,
  // the rows that expect true would fail.
  PathFilter filter = Build({"never-matches"}, c.exclude, {});
  EXPECT_EQ(filter.EnterDirectory(c.path), c.enter) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectoryDecisionTest,
    testing::Values(
        DirectoryCase{{}, "a", true},  // include patterns never apply to directories
        DirectoryCase{{"node_modules/**"}, "node_modules", false},
        DirectoryCase{{"node_modules/**"}, "a/node_modules", true},
        DirectoryCase{{"**/node_modules/**"}, "a/node_modules", false},
        DirectoryCase{{"**/.git"}, "x/.git", false}, DirectoryCase{{"**/.git/**"}, ".git", false},
        DirectoryCase{{"build/*"}, "build", false}, DirectoryCase{{"build/?"}, "build", true}, DirectoryCase{{"build/*"}, "build/x", false},
        DirectoryCase{{"build/"}, "build", false}, DirectoryCase{{"**/caf\xC3\xA9"}, "cafe\xCC\x81", false}));

TEST(PathFilterBuildTest, ReportsTheFirstFaultyPattern) {
  PathFilterBuild build = BuildPathFilter({"ok/*", "a[", "b{"}, {}, {});
  EXPECT_FALSE(build.filter.has_value());
  EXPECT_EQ(build.error, "error parsing glob 'a[': unclosed character class; missing ']'");
  build = BuildPathFilter({}, {"x/**", "**a"}, {});
  EXPECT_EQ(build.error, "error parsing glob '**a': invalid use of **; must be one path component");
}

TEST(GlobValidationTest, TakesThePatternAsGiven) {
  EXPECT_TRUE(IsValidGlobPattern("**/*.md"));
  EXPECT_FALSE(IsValidGlobPattern("a["));
  EXPECT_FALSE(IsValidGlobPattern("a/**b"));
}

// Debug lines, byte for byte.
class FilterDebugLinesTest : public testing::Test {
 protected:
  void SetUp() override { setenv("SORVEX_DEBUG", "", 1); }
  // The environment belongs to the whole process, so the variable has to go again, or tests that
  // run later would write debug lines too.
  void TearDown() override { unsetenv("SORVEX_DEBUG"); }
};

TEST_F(FilterDebugLinesTest, BuildAndDecisions) {
  // Capturing starts before the build because building already writes lines: the lists as given,
  // each pattern compiled and a summary.
  testing::internal::CaptureStderr();
  PathFilterBuild build =
      BuildPathFilter({"**/*.md", "d\xC3\xA9j\xC3\xA0"}, {"node_modules/**", "**/b/**", "**/b"}, {"MD", "txt"});
  ASSERT_TRUE(build.filter.has_value());
  PathFilter& filter = *build.filter;
  // The calls from here on each end at a different point, which shows the order of the checks.
  // "a.pdf" fails on its extension; "x/a.txt" passes that and misses the include patterns;
  // "b/a.md" passes both and hits an exclude pattern; "x/a.md" passes all three. The last path
  // goes in decomposed and is printed composed.
  filter.EnterDirectory("node_modules");
  filter.EnterDirectory("src");
  filter.KeepFile("a.pdf");
  filter.KeepFile("x/a.txt");
  filter.KeepFile("b/a.md");
  filter.KeepFile("x/a.md");
  filter.KeepFile("x/e\xCC\x81.md");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[filter] new: include=[\"**/*.md\", \"d\xC3\xA9j\xC3\xA0\"], exclude=[\"node_modules/**\", \"**/b/**\", "
            "\"**/b\"], supported_ext=[\"MD\", \"txt\"]\n"
            "[filter]   compiling include pattern: \"**/*.md\"\n"
            "[filter]   compiling include pattern: \"d\xC3\xA9j\xC3\xA0\"\n"
            "[filter]   compiling exclude pattern: \"node_modules/**\"\n"
            "[filter]   auto-adding dir pattern: \"node_modules\"\n"
            "[filter]   compiling exclude pattern: \"**/b/**\"\n"
            "[filter]   compiling exclude pattern: \"**/b\"\n"
            "[filter] compiled: include=active, exclude=active\n"
            "[filter] PRUNE dir (exact match): \"node_modules\"\n"
            "[filter] ENTER dir: \"src\"\n"
            "[filter] SKIP file (unsupported ext): \"a.pdf\"\n"
            "[filter] SKIP file (include miss): \"x/a.txt\"\n"
            "[filter] SKIP file (exclude hit): \"b/a.md\"\n"
            "[filter] KEEP file: \"x/a.md\"\n"
            "[filter] KEEP file: \"x/\xC3\xA9.md\"\n");
}

TEST_F(FilterDebugLinesTest, AlternativesEndingInRecursiveAddNoDirectoryPattern) {
  // The pattern's text does not end in "/**", so "a" itself is not added:
  // the directory "a" is pruned only through "a/".
  testing::internal::CaptureStderr();
  PathFilter filter = Build({}, {"{a/**,b/**}"}, {});
  filter.EnterDirectory("a");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[filter] new: include=[], exclude=[\"{a/**,b/**}\"], supported_ext=[]\n"
            "[filter]   compiling exclude pattern: \"{a/**,b/**}\"\n"
            "[filter] compiled: include=none, exclude=active\n"
            "[filter] PRUNE dir (trailing slash match): \"a/\"\n");
}

TEST_F(FilterDebugLinesTest, TrailingSlashPruneAndNoSets) {
  testing::internal::CaptureStderr();
  // The pattern ends in a slash, so the plain path "cache" does not match it. The prune comes from
  // the second try, with "cache/", and the debug line names that form.
  PathFilter pruning = Build({}, {"cache/"}, {});
  pruning.EnterDirectory("cache");
  // A filter without patterns reports both sets as none and enters the folder. Its lines follow
  // those of the first filter in the same capture, so the expected text covers both.
  PathFilter open = Build({}, {}, {});
  open.EnterDirectory("a");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[filter] new: include=[], exclude=[\"cache/\"], supported_ext=[]\n"
            "[filter]   compiling exclude pattern: \"cache/\"\n"
            "[filter] compiled: include=none, exclude=active\n"
            "[filter] PRUNE dir (trailing slash match): \"cache/\"\n"
            "[filter] new: include=[], exclude=[], supported_ext=[]\n"
            "[filter] compiled: include=none, exclude=none\n"
            "[filter] ENTER dir: \"a\"\n");
}

TEST(FilterQuietTest, WritesNothingWithoutTheSwitch) {
  // The variable is removed here as well, so the test also holds when it is set in the environment
  // the test program was started from. Building, pruning and keeping each write a line when
  // debugging is on, so all three are tried.
  unsetenv("SORVEX_DEBUG");
  testing::internal::CaptureStderr();
  PathFilter filter = Build({"*"}, {"x/**"}, {});
  filter.EnterDirectory("x");
  filter.KeepFile("a");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace sorvex::scanner
