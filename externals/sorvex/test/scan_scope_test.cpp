// Scope folders: normalising the host's list and walking only those folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan_test_tree.h"
#include "scanner/scan.h"
#include "scanner/scope.h"

namespace sorvex::scanner {
namespace {

using Strings = std::vector<std::string>;
using testing_support::TestTree;

// One row: the folders as the host passes them, whether the plan falls back to the whole root, and
// the planned folders. The last field is compared only when whole_root is false, so rows that
// expect true leave it empty.
struct PlanCase {
  Strings folders;
  bool whole_root;
  Strings planned;
};

class ScopePlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(ScopePlanTest, Normalises) {
  const PlanCase& c = GetParam();
  ScopePlan plan = PlanScopes(c.folders);
  EXPECT_EQ(plan.whole_root, c.whole_root);
  if (!c.whole_root) {
    EXPECT_EQ(plan.folders, c.planned);
  }
}

// A folder inside another listed one is dropped, since walking both would list its files twice.
// "ab" stays beside "a", because nesting goes by path components and not by leading text. Shorter
// paths come first: "zz", "b/a", "a/b/c". Absolute paths and paths with ".." are skipped, and a
// list of nothing else plans no folder at all, not the whole root.
INSTANTIATE_TEST_SUITE_P(
    Table, ScopePlanTest,
    testing::Values(
        PlanCase{{"a/b", "a"}, false, {"a"}}, PlanCase{{"a", "a"}, false, {"a"}},
        PlanCase{{"ab", "a"}, false, {"a", "ab"}}, PlanCase{{"b/c", "a", "b"}, false, {"a", "b"}},
        PlanCase{{"./a//b/", " a/c\t"}, false, {"a/b", "a/c"}},
        PlanCase{{"\xE3\x80\x80x\xC2\xA0"}, false, {"x"}},  // Unicode white space is trimmed
        PlanCase{{"zz", "a/b/c", "b/a"}, false, {"zz", "b/a", "a/b/c"}},
        PlanCase{{"../x"}, false, {}}, PlanCase{{"/Users"}, false, {}}, PlanCase{{"a/../b"}, false, {}},
        PlanCase{{"/abs", " . "}, true, {}}, PlanCase{{" . ", "/abs"}, true, {}}, PlanCase{{""}, true, {}},
        PlanCase{{"a", "./"}, true, {}}, PlanCase{{"a", "  "}, true, {}}));

class ScopeDebugLinesTest : public testing::Test {
 protected:
  void SetUp() override { setenv("SORVEX_DEBUG", "1", 1); }
  void TearDown() override { unsetenv("SORVEX_DEBUG"); }
};

TEST_F(ScopeDebugLinesTest, InvalidFoldersAreNamedAsPassed) {
  testing::internal::CaptureStderr();
  // " . " names the root, which settles the plan, so the folder after it is not examined and gets
  // no line. The names in the lines keep their spaces, as the host sent them.
  PlanScopes({"/abs", " ../x ", " . ", "/never-looked-at"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[scan_scope] invalid scope folder skipped: \"/abs\"\n"
            "[scan_scope] invalid scope folder skipped: \" ../x \"\n");
}

TEST_F(ScopeDebugLinesTest, UnopenableFolderIsSkippedWithoutAnError) {
  TestTree tree;
  ScanRequest request;
  request.dir = tree.root();
  // A missing scope folder leaves no trace in the result, unlike a missing root, which is an
  // error. The debug line is searched for because the scan writes other lines as well.
  request.scope_folders = {"missing"};
  testing::internal::CaptureStderr();
  ScanResult result = Scan(request);
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(result.entries.empty());
  EXPECT_TRUE(result.errors.empty());
  EXPECT_NE(lines.find("[scan_mac] SKIP scope folder \"missing\": No such file or directory (os error 2)\n"),
            std::string::npos)
      << lines;
}

TEST(ScopedScanTest, WalksOnlyTheScopes) {
  TestTree tree;
  for (const char* d : {"a", "a/b", "ab", "c", "real"}) tree.Dir(d);
  for (const char* f : {"top", "a/f", "a/b/g", "ab/h", "c/i", "real/j"}) tree.File(f);
  tree.Link("real", "via-link");
  const auto scan = [&](Strings scopes) {
    ScanRequest request;
    request.dir = tree.root();
    request.scope_folders = std::move(scopes);
    ScanResult result = Scan(request);
    Strings paths;
    for (const ScanEntry e : result.entries) paths.emplace_back(e.path);
    return paths;
  };
  // The scope sorted last is read first.
  EXPECT_EQ(scan({"a/b", "a", "ab"}), (Strings{"ab/h", "a/f", "a/b/g"}));
  EXPECT_EQ(scan({"via-link"}), (Strings{"via-link/j"}));  // a scope is opened through a link
  EXPECT_TRUE(scan({"../x"}).empty());
  // "/abs" is skipped and "." asks for the whole root. The result is sorted because the order of
  // the root's entries depends on the file system. Nothing appears under "via-link", since a link
  // met during the walk is not followed.
  Strings whole = scan({"/abs", "."});
  std::sort(whole.begin(), whole.end());
  EXPECT_EQ(whole, (Strings{"a/b/g", "a/f", "ab/h", "c/i", "real/j", "top"}));
}

}  // namespace
}  // namespace sorvex::scanner
