// Walking real directory trees: entries, errors, order, links, descriptors.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scan_test_tree.h"
#include "scanner/path_filter.h"
#include "scanner/scan.h"
#include "scanner/walker.h"

namespace sorvex::scanner {
namespace {

using testing_support::OpenDescriptorCount;
using testing_support::TestTree;

// Sets just the folder and the scopes. The filter lists stay as a new request has them, so what
// comes back depends on the tree and the scopes alone.
ScanResult ScanAll(const std::string& dir, std::vector<std::string> scopes = {}) {
  ScanRequest request;
  request.dir = dir;
  request.scope_folders = std::move(scopes);
  return Scan(request);
}

// Keeps the order of the result, so a test can compare the order of the walk. Tests for which it
// does not matter pass the list through Sorted.
std::vector<std::string> Paths(const ScanResult& result) {
  std::vector<std::string> paths;
  for (const ScanEntry e : result.entries) paths.emplace_back(e.path);
  return paths;
}

// Folders d0 ... d<count - 1>, each holding a folder "e" with a file "f".
void AddFolderPairs(const TestTree& tree, int count) {
  for (int i = 0; i < count; ++i) {
    tree.Dir("d" + std::to_string(i));
    tree.Dir("d" + std::to_string(i) + "/e");
    tree.File("d" + std::to_string(i) + "/e/f");
  }
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(WalkerTest, RootProblemsGiveOneError) {
  TestTree tree;
  tree.File("file");
  // A link that names itself can never be resolved, so opening it as the root fails with the loop
  // error.
  tree.Link("loop", "loop");
  struct Case {
    // A std::string, so that the last case keeps its NUL byte. As a C string it would end after
    // "a" and be a different path.
    std::string dir;
    const char* code;
    int error_number;
  };
  const Case cases[] = {
      {tree.Path("missing"), "NotFound", 2},
      {tree.Path("file"), "NotADirectory", 20},
      {tree.Path("loop"), "FilesystemLoop", ELOOP},
      {std::string("a\0b", 3), "InvalidInput", 22},
  };
  for (const Case& c : cases) {
    ScanResult result = ScanAll(c.dir);
    EXPECT_TRUE(result.entries.empty()) << c.dir;
    ASSERT_EQ(result.errors.size(), 1u) << c.dir;
    EXPECT_EQ(result.errors[0].code, c.code);
    // The path of a root error is the folder exactly as the caller passed it, even with a NUL
    // inside.
    EXPECT_EQ(result.errors[0].path, c.dir);
    EXPECT_TRUE(result.errors[0].message.ends_with(" (os error " + std::to_string(c.error_number) + ")"))
        << result.errors[0].message;
  }
}

TEST(WalkerTest, ListsFilesWithSizeAndTime) {
  TestTree tree;
  tree.Dir("docs");
  tree.File("docs/a.pdf", "12345");
  tree.File("empty");
  // A FIFO is listed like a file, with size 0. Opening it for reading would normally wait for a
  // writer, so the walk has to get its data from the name.
  ASSERT_EQ(mkfifo(tree.Path("pipe").c_str(), 0644), 0);
  // 250000000 nanoseconds are 250 milliseconds, so 1700000000 seconds become the 1700000000250.0
  // expected below. A time cut to whole seconds would fail.
  const struct timespec times[2] = {{1700000000, 250000000}, {1700000000, 250000000}};
  utimensat(AT_FDCWD, tree.Path("docs/a.pdf").c_str(), times, 0);

  ScanResult result = ScanAll(tree.root());
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(Sorted(Paths(result)), (std::vector<std::string>{"docs/a.pdf", "empty", "pipe"}));
  for (const ScanEntry e : result.entries) {
    if (e.path == "docs/a.pdf") {
      EXPECT_EQ(e.size, 5u);
      EXPECT_DOUBLE_EQ(e.mtime_ms, 1700000000250.0);
    } else {
      EXPECT_EQ(e.size, 0u);
    }
  }
}

// Every name length the system allows, in two folders read one after the
// other: the second is read into a buffer full of the first one's names.
TEST(WalkerTest, NamesOfEveryLengthComeWhole) {
  TestTree tree;
  std::vector<std::string> expected;
  for (const std::string folder : {"long", "short"}) {
    tree.Dir(folder);
    for (size_t length = 1; length <= NAME_MAX; ++length) {
      // Each folder has its own letter, so a byte left over from the other folder's names would
      // stand out in the comparison.
      const std::string name(length, folder == "long" ? 'x' : 'y');
      tree.File(folder + "/" + name);
      expected.push_back(folder + "/" + name);
    }
  }
  ScanResult result = ScanAll(tree.root());
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(Sorted(Paths(result)), Sorted(expected));
}

// Folders whose names take several reads of the stream, beside small ones.
TEST(WalkerTest, ListsFoldersThatTakeSeveralReads) {
  TestTree tree;
  std::vector<std::string> expected;
  for (const std::string folder : {"big", "big/small", "other"}) {
    tree.Dir(folder);
    // The 3000 names have 41 to 44 characters each, about 130000 bytes of name text alone.
    // "big/small" is a folder found somewhere among them, and its own files must come out complete
    // as well.
    const int count = folder == "big" ? 3000 : 3;
    for (int i = 0; i < count; ++i) {
      const std::string path = folder + "/" + std::string(40, 'n') + std::to_string(i);
      tree.File(path);
      expected.push_back(path);
    }
  }
  ScanResult result = ScanAll(tree.root());
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(Sorted(Paths(result)), Sorted(expected));
}

TEST(WalkerTest, NeverFollowsLinksInsideTheTree) {
  TestTree tree;
  tree.Dir("real");
  tree.File("real/f");
  tree.Link("real", "dirlink");
  tree.Link("real/f", "filelink");
  tree.Link("dangling-target", "dangling");
  tree.Link("self", "self");
  ScanResult result = ScanAll(tree.root());
  EXPECT_TRUE(result.errors.empty());
  // The links themselves are not entries either: neither the one to a file, nor the one to a
  // folder, nor those that lead nowhere. One path is left, so no sorting is needed.
  EXPECT_EQ(Paths(result), (std::vector<std::string>{"real/f"}));
  // The root itself is opened through a link.
  TestTree outer;
  // The link lives in a second tree, so the first stays as it was. The entry is "f" because paths
  // are relative to the folder that was opened.
  outer.Link(tree.Path("real"), "root-link");
  EXPECT_EQ(Paths(ScanAll(outer.Path("root-link"))), (std::vector<std::string>{"f"}));
}

TEST(WalkerTest, ReplacesInvalidUtf8ButStatsTheStoredName) {
  TestTree tree;
  tree.File("a\xFF.txt", "xyz");
  ScanResult result = ScanAll(tree.root());
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_EQ(result.entries[0].path, "a\xEF\xBF\xBD.txt");
  // No file with the replacement character in its name exists on disk, so the size 3 can come only
  // from asking with the original byte.
  EXPECT_EQ(result.entries[0].size, 3u);
}

TEST(WalkerTest, ReadsRootFilesFirstThenSubdirectoriesLastFoundFirst) {
  TestTree tree;
  for (const char* name : {"b", "a"}) tree.File(name);
  for (const char* name : {"x", "y", "z"}) {
    tree.Dir(name);
    tree.File(std::string(name) + "/f");
  }
  std::vector<std::string> expected;
  std::vector<std::string> directories;
  for (const std::string& name : tree.StreamOrder("")) {
    // The files are "a" and "b" and the folders "x", "y" and "z", so a one-letter name from "x" on
    // is a folder.
    if (name.size() == 1 && name >= "x") {
      directories.push_back(name);
    } else {
      expected.push_back(name);
    }
  }
  // If the stream returns y, b, x, a, z, the expected list is b, a, z/f, x/f, y/f: files in stream
  // order, then the folders from the last one back. The order is read from the real stream because
  // it differs between file systems.
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) expected.push_back(*it + "/f");
  EXPECT_EQ(Paths(ScanAll(tree.root())), expected);
}

TEST(WalkerTest, HelperThreadsChangeNothingInTheResult) {
  TestTree tree;
  // Wide and deep, with files, links, pruned folders, an unreadable FIFO
  // name, empty folders and names that are not valid UTF-8.
  for (int i = 0; i < 24; ++i) {
    std::string path = "d" + std::to_string(i);
    for (int depth = 0; depth < 4; ++depth) {
      tree.Dir(path);
      // The number of files runs from 0 to 4 per folder and their sizes from 0 to 3 bytes, so
      // empty folders, and sizes assigned to the wrong entry, are covered too.
      for (int f = 0; f < i % 5; ++f) tree.File(path + "/f" + std::to_string(f) + ".md", std::string(f, 'x'));
      if (i % 7 == 0) tree.Dir(path + "/node_modules");
      if (i % 7 == 0) tree.File(path + "/node_modules/skip.md");
      if (i % 6 == 0) tree.Link("f0.md", path + "/link");
      path += "/e" + std::to_string(depth);
    }
  }
  tree.File("bad\xFFname.txt", "abc");
  tree.Dir("empty");
  ScanRequest request;
  request.include = {"**/*"};
  request.exclude = {"**/node_modules/**"};
  // An empty list walks the whole tree. The second has scopes at different depths, one of them
  // without files and one that does not exist.
  const std::vector<std::vector<std::string>> scope_lists = {{}, {"d1", "d3/e0", "d5", "missing"}};
  for (const std::vector<std::string>& scopes : scope_lists) {
    // Each walk gets a newly built filter, so it cannot profit or suffer from what an earlier walk
    // asked.
    PathFilterBuild alone = BuildPathFilter(request.include, request.exclude, {});
    ScanResult expected;
    ScanResultSink expected_sink(expected);
    // The walk without helper threads is the reference for the runs below.
    Walk(tree.root(), *alone.filter, scopes, 0, expected_sink);
    // Makes sure there is something to compare. With the second scope list there are 13 entries:
    // four levels with one file under "d1", three levels with three files from "d3/e0" on, and
    // none under "d5".
    ASSERT_GT(expected.entries.size(), 10u);
    for (unsigned helpers : {1u, 3u}) {
      PathFilterBuild shared = BuildPathFilter(request.include, request.exclude, {});
      ScanResult result;
      ScanResultSink sink(result);
      Walk(tree.root(), *shared.filter, scopes, helpers, sink);
      // The sizes must agree before the loop, which uses the same index in both lists. Comparing
      // by index also means that helpers may not change the order of the entries.
      ASSERT_EQ(result.entries.size(), expected.entries.size()) << helpers;
      for (size_t i = 0; i < expected.entries.size(); ++i) {
        EXPECT_EQ(result.entries[i].path, expected.entries[i].path) << i;
        EXPECT_EQ(result.entries[i].size, expected.entries[i].size) << i;
        EXPECT_EQ(result.entries[i].mtime_ms, expected.entries[i].mtime_ms) << i;
      }
      EXPECT_EQ(result.errors.size(), expected.errors.size());
    }
  }
}

TEST(WalkerTest, ASinkFailureStopsTheWalkAndClosesEverything) {
  // Every folder holds a file and, down to depth 5, a subfolder: the sink
  // fails on a folder whose subfolder other threads may be reading.
  TestTree tree;
  for (int i = 0; i < 40; ++i) {
    std::string path = "d" + std::to_string(i);
    for (int depth = 0; depth < 5; ++depth, path += "/e") {
      tree.Dir(path);
      tree.File(path + "/f");
    }
  }
  struct FailingSink final : ScanSink {
    int calls = 0;
    void AddEntries(const ScanEntries&) override {
      // Failing on the second call means that one batch has already been delivered and the walk is
      // well under way.
      if (++calls == 2) throw std::runtime_error("sink failed");
    }
    void AddError(ScanError) override {}
  };
  const int before = OpenDescriptorCount();
  // How far the helpers have got when the sink fails differs from run to run, so the case is
  // repeated to meet many timings.
  for (int round = 0; round < 50; ++round) {
    for (unsigned helpers : {0u, 1u, 3u}) {
      PathFilterBuild build = BuildPathFilter({}, {}, {});
      FailingSink sink;
      // The exception must reach the caller of Walk, also when helper threads are running; one
      // that left a thread's own function would end the process.
      EXPECT_THROW(Walk(tree.root(), *build.filter, {}, helpers, sink), std::runtime_error) << helpers;
      // After the failure the sink gets no further entries, although helpers may already have read
      // more folders.
      EXPECT_EQ(sink.calls, 2);
      EXPECT_EQ(OpenDescriptorCount(), before) << helpers;
    }
  }
}

TEST(WalkerTest, ClosesEveryDescriptor) {
  TestTree tree;
  AddFolderPairs(tree, 20);
  const int before = OpenDescriptorCount();
  // These lists take different ways through a scan: the whole tree, scopes with one missing, a
  // list with nothing valid, and the root named as a scope. The missing root after the loop covers
  // a walk that fails at its first open.
  for (const std::vector<std::string>& scopes :
       std::vector<std::vector<std::string>>{{}, {"d1", "d2/e", "missing"}, {"../x"}, {"."}}) {
    ScanAll(tree.root(), scopes);
    EXPECT_EQ(OpenDescriptorCount(), before);
  }
  ScanAll(tree.Path("missing"));
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// Runs `body` in a child process (which may change its limits or user) and
// expects it to exit with status 0.
template <class Body>
void InChild(Body body) {
  // Changes to limits, user or environment end with the child. Its failed expectations would not
  // reach the parent either, so the body returns its verdict as a bool and the exit status carries
  // it. _Exit ends the child at once, without exit handlers or static destructors.
  EXPECT_EXIT(
      {
        const bool ok = body();
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(WalkerDeathTest, ReportsDirectoriesBeyondTheDescriptorLimit) {
  TestTree tree;
  // Wide and deep: 40 directories of 3 levels each, all pending at once.
  for (int i = 0; i < 40; ++i) {
    std::string path = "w" + std::to_string(i);
    for (int depth = 0; depth < 3; ++depth) {
      tree.Dir(path);
      tree.File(path + "/f");
      path += "/d";
    }
  }
  InChild([&] {
    // Far fewer descriptors than the 40 folders waiting at the top level, so some cannot be
    // opened. The limit applies to the child alone.
    const struct rlimit limit = {32, 32};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    const int before = OpenDescriptorCount();
    ScanResult result = ScanAll(tree.root());
    // Both lists must have content: running out of descriptors costs some folders, but the walk
    // goes on and still delivers others. The count must also return to its start after the failed
    // opens.
    bool ok = !result.errors.empty() && !result.entries.empty() && OpenDescriptorCount() == before;
    for (const ScanError& e : result.errors) ok = ok && e.code == "Uncategorized" && e.message.ends_with("(os error 24)");
    return ok;
  });
}

// A directory that cannot be opened is reported by its path; one that
// opens but cannot be searched (read permission only) by its prefix,
// whatever it holds: a file, a folder, only a link, nothing. A folder that
// cannot be opened inside a searchable one is reported alone. The same with
// debug lines on, where the search test comes first.
// Storage of directories already handed on is reused for later ones; a
// later folder that cannot be searched must report its error and nothing
// that the earlier one found. Folders d<i> hold files and, every third, a
// listable but unsearchable folder "s" with a file.
TEST(WalkerDeathTest, FoldersThatFailLaterCarryNothingOver) {
  TestTree tree;
  std::vector<std::string> files;
  std::set<std::string> failed;
  for (int i = 0; i < 30; ++i) {
    const std::string dir = "d" + std::to_string(i);
    tree.Dir(dir);
    for (int f = 0; f < 3; ++f) files.push_back(dir + "/f" + std::to_string(f));
    if (i % 3 == 0) {
      tree.Dir(dir + "/s");
      tree.File(dir + "/s/hidden");
      // The expected path ends in a slash because the folder itself opens and the search inside it
      // fails.
      failed.insert("PermissionDenied " + dir + "/s/");
    }
  }
  for (const std::string& file : files) tree.File(file);
  // Read permission without search permission: the names can be listed, but nothing inside can be
  // examined or opened. This comes after the hidden files are made, since creating them needs the
  // search permission.
  for (int i = 0; i < 30; i += 3) chmod(tree.Path("d" + std::to_string(i) + "/s").c_str(), 0444);
  for (unsigned helpers : {0u, 1u}) {
    InChild([&] {
      if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) return false;
      PathFilterBuild build = BuildPathFilter({}, {}, {});
      ScanResult result;
      ScanResultSink sink(result);
      Walk(tree.root(), *build.filter, {}, helpers, sink);
      std::set<std::string> errors;
      for (const ScanError& e : result.errors) errors.insert(e.code + " " + e.path);
      // The set would hide a folder reported twice, so the number of errors is compared as well:
      // 10 folders, from "d0" to "d27" in steps of three, with one error each.
      return Sorted(Paths(result)) == Sorted(files) && errors == failed && result.errors.size() == failed.size();
    });
  }
  // Restored in the parent, where the tree is removed; for an ordinary user the files in "s"
  // cannot be deleted without search permission.
  for (int i = 0; i < 30; i += 3) chmod(tree.Path("d" + std::to_string(i) + "/s").c_str(), 0755);
}

TEST(WalkerDeathTest, ReportsUnreadableDirectoriesAndGoesOn) {
  TestTree tree;
  tree.Dir("open");
  tree.File("open/f");
  tree.Dir("open/shut");
  tree.Dir("closed");
  tree.File("closed/g");
  tree.Dir("listed");
  tree.File("listed/h");
  tree.Dir("listed-folder");
  tree.Dir("listed-folder/sub");
  tree.Dir("listed-link");
  // The target is read from the folder of the link, so "../open/f" leads to a file that exists.
  // The error expected for "listed-link" is thus not due to a dangling link.
  ASSERT_EQ(symlink("../open/f", tree.Path("listed-link/l").c_str()), 0);
  tree.Dir("listed-empty");
  // Permissions are taken away only after the tree is filled. Mode 0 prevents even opening the
  // folder, while 0444 further down still lets its names be read.
  for (const char* shut : {"closed", "open/shut"}) chmod(tree.Path(shut).c_str(), 0);
  for (const char* listed : {"listed", "listed-folder", "listed-link", "listed-empty"}) {
    chmod(tree.Path(listed).c_str(), 0444);
  }
  // The trailing slash tells the two failures apart: "closed" could not be opened, "listed/" was
  // opened but not searched.
  const std::set<std::string> expected = {"PermissionDenied closed",        "PermissionDenied open/shut",
                                          "PermissionDenied listed/",       "PermissionDenied listed-folder/",
                                          "PermissionDenied listed-link/", "PermissionDenied listed-empty/"};
  for (bool debug : {false, true}) {
    InChild([&] {
      // Permission checks do not apply to root; drop to an ordinary user.
      if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) return false;
      // Set in the child, so the variable does not reach later tests. The lines themselves are
      // discarded, since this test compares results and not output.
      if (debug) setenv("SORVEX_DEBUG", "1", 1);
      if (debug) freopen("/dev/null", "w", stderr);
      ScanResult result = ScanAll(tree.root());
      std::set<std::string> errors;
      for (const ScanError& e : result.errors) errors.insert(e.code + " " + e.path);
      // With either setting the one readable file must still be listed, so the folders that fail
      // around it do not stop the walk.
      return Paths(result) == std::vector<std::string>{"open/f"} && errors == expected;
    });
  }
  for (const char* dir : {"closed", "open/shut", "listed", "listed-folder", "listed-link", "listed-empty"}) {
    chmod(tree.Path(dir).c_str(), 0755);  // so that the tree can be removed
  }
}

TEST(ScanTest, ConcurrentScansShareNothing) {
  TestTree tree;
  for (int i = 0; i < 30; ++i) {
    tree.Dir("d" + std::to_string(i));
    for (int j = 0; j < 10; ++j) tree.File("d" + std::to_string(i) + "/f" + std::to_string(j) + (j % 2 ? ".md" : ".txt"));
  }
  ScanRequest request;
  request.dir = tree.root();
  request.include = {"**/*.md", "d1*/**"};
  request.exclude = {"d2/**"};
  request.supported_extensions = {"md", "TXT"};
  const std::vector<std::string> expected = Paths(Scan(request));
  ASSERT_FALSE(expected.empty());
  // The list has its full size before the threads start, so its elements do not move while each
  // thread writes to its own one. The request is shared and only read.
  std::vector<std::vector<std::string>> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&request, &result] { result = Paths(Scan(request)); });
  // All threads must have finished before the results are read and before the request goes out of
  // scope.
  for (std::thread& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

TEST(ScanTest, InvalidPatternLeavesTheTreeAlone) {
  ScanRequest request;
  // The folder does not exist, so a walk that had begun would report NotFound. The single error
  // about the pattern shows that the patterns are checked first.
  request.dir = "/no/such/dir";
  request.include = {"a["};
  ScanResult result = Scan(request);
  EXPECT_TRUE(result.entries.empty());
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].code, "GlobPatternInvalid");
  EXPECT_EQ(result.errors[0].path, "/no/such/dir");
  EXPECT_EQ(result.errors[0].message, "Invalid glob pattern: error parsing glob 'a[': unclosed character class; missing ']'");
}

TEST(ScanTest, FiltersWhileWalking) {
  TestTree tree;
  for (const char* d : {"node_modules", "node_modules/x", "src", "src/node_modules", ".git"}) tree.Dir(d);
  // Two of the six files remain. "src/c.MD" is kept because extensions are compared in lower case,
  // "src/d.txt" has an extension that is not listed, and the other three lie in folders that are
  // pruned, one of them below "src".
  for (const char* f : {"a.md", "node_modules/x/b.md", "src/c.MD", "src/d.txt", "src/node_modules/e.md", ".git/f.md"})
    tree.File(f);
  ScanRequest request;
  request.dir = tree.root();
  request.include = {"**/*"};
  request.exclude = {"**/node_modules/**", "**/.git/**"};
  request.supported_extensions = {"md"};
  EXPECT_EQ(Sorted(Paths(Scan(request))), (std::vector<std::string>{"a.md", "src/c.MD"}));
}

}  // namespace
}  // namespace sorvex::scanner
