// Hash computation and verification: MD5 known answers,
// verify_stat, base names, hash_file_with_name, one request.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hasher/compute/compute.h"
#include "hasher/compute/md5.h"
#include "hasher/compute/multi.h"
#include "common/debug.h"
#include "common/os_error.h"

namespace sorvex::hasher {
namespace {

namespace fs = std::filesystem;

// These tests drive the hasher from the bare digest up to many requests in flight. Md5Hex gives
// the reference digest that the file tests compare with, and the table of published answers checks
// that digest itself. The file tests write real files with a pinned mtime, then pass path,
// expected size, expected mtime in milliseconds and the name-prefix flag to HashOneRequest. Its
// outcome, a kind with either a hash or a message, then serves as the reference for MultiHasher,
// whose results come back in any order and are matched by tag.
std::string Md5Hex(const std::string& data) { return ToHex(Md5Of(data.data(), data.size())); }

// The lengths matter as much as the text. 62 bytes leave no room for the padding byte and the
// 8-byte length in one 64-byte block, 80 bytes cross a block, and 1000000 bytes are exactly 15625
// blocks, so the padding fills a block of its own.
TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    std::string input;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  // The label is cut to 20 characters so that a failure of the last case does not print a million
  // bytes.
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.input), c.hex) << c.input.substr(0, 20);
}

TEST(Md5, IncrementalEqualsOneShot) {
  std::string data;
  // The shift term makes neighbouring 64-byte blocks differ, so a block hashed twice or left out
  // changes the digest.
  for (int i = 0; i < 300000; ++i) data += static_cast<char>(i * 7 + (i >> 5));
  Md5 md5;
  size_t pos = 0;
  // The running totals are 1, 64, 128, 193, 1193 and 5289. This covers a partial block filled
  // exactly, a whole block with nothing pending, and updates that start or end inside a block.
  for (size_t step : {1u, 63u, 64u, 65u, 1000u, 4096u}) {
    md5.Update(data.data() + pos, step);
    pos += step;
  }
  md5.Update(data.data() + pos, data.size() - pos);
  EXPECT_EQ(ToHex(md5.Finish()), Md5Hex(data));
}

// Trailing slashes and "." components are skipped, so "a/b/." gives "b". When no ordinary last
// name is left, as with "/", ".." or "a/..", the path comes back unchanged instead of empty.
TEST(BaseName, PathComponents) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"a/b/c.txt", "c.txt"}, {"c.txt", "c.txt"}, {"/abs/x", "x"},   {"a/b/", "b"},   {"a/b//", "b"},
      {"a/b/.", "b"},         {"a/./b", "b"},     {"/a/./", "a"},    {"./x", "x"},    {"/", "/"},
      {"", ""},               {".", "."},         {"./", "./"},      {"..", ".."},    {"a/..", "a/.."},
      {"/tmp/x/..", "/tmp/x/.."}, {"//", "//"},   {"/.", "/."},
  };
  for (const auto& c : cases) EXPECT_EQ(BaseName(c.path), c.base) << c.path;
}

// The same text appears inside the messages of HashOneRequest below, so a change of format breaks
// those tests too.
TEST(OsError, Text) {
  EXPECT_EQ(OsErrorText(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(OsErrorText(EISDIR), "Is a directory (os error 21)");
}

TEST(Durations, Milliseconds) {
  using namespace std::chrono;
  // A negative duration is clamped to zero; the other cases show that fractions of a millisecond
  // are kept.
  EXPECT_EQ(DurationMs(nanoseconds(-5)), 0.0);
  EXPECT_EQ(DurationMs(milliseconds(1500)), 1500.0);
  EXPECT_DOUBLE_EQ(DurationMs(nanoseconds(2'000'250'000)), 2000.25);
  EXPECT_DOUBLE_EQ(DurationMs(nanoseconds(1234)), 0.001234);
}

class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/sorvex-hash-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a file and sets its mtime to 1700000000.5 s (exact in ms).
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement. The content must be on disk before
    // the mtime is set, because a later flush would move the mtime again.
    std::ofstream(path, std::ios::binary) << content;
    SetMtime(path, 1700000000, 500000000);
    return path;
  }
  static void SetMtime(const std::string& path, time_t sec, long nsec) {
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    // The flag sets the time of a symlink itself and not of its target, which the symlink test
    // relies on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  // 1700000000 s * 1000 + 500000000 ns / 1e6 = 1700000000500 ms, the time that Write sets.
  static constexpr double kMtime = 1700000000500.0;

  std::string dir_;
};

TEST_F(FileTest, EmptyFileHashesToTheEmptyDigest) {
  std::string path = Write("empty", "");
  Outcome o = HashOneRequest(path, 0, kMtime, false);
  EXPECT_EQ(o.kind, HashKind::kOk);
  EXPECT_EQ(o.hash, "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(o.message, "");
}

TEST_F(FileTest, MtimeToleranceIsTwoMillisecondsInclusive) {
  std::string path = Write("f", "hello");
  EXPECT_EQ(HashOneRequest(path, 5, kMtime + 2.0, false).kind, HashKind::kOk);
  EXPECT_EQ(HashOneRequest(path, 5, kMtime - 2.0, false).kind, HashKind::kOk);
  // Just past the limit: 2.0 ms off still passes in both directions, 2.001 ms does not.
  double expected = kMtime + 2.001;
  Outcome o = HashOneRequest(path, 5, expected, false);
  EXPECT_EQ(o.kind, HashKind::kStatMtimeMismatch);
  EXPECT_EQ(o.message, "actual=1700000000500, expected=" + debug::Double(expected));
  EXPECT_EQ(o.hash, "");
  // Every ordered comparison with NaN is false, so the check has to accept on "within 2 ms";
  // rejecting on "more than 2 ms" would let NaN through.
  EXPECT_EQ(HashOneRequest(path, 5, std::nan(""), false).kind, HashKind::kStatMtimeMismatch);
}

TEST_F(FileTest, WholeMillisecondMtimeIsPrintedWithoutFraction) {
  std::string path = Write("f", "x");
  SetMtime(path, 1700000000, 0);
  Outcome o = HashOneRequest(path, 1, 5.0, false);
  EXPECT_EQ(o.message, "actual=1700000000000, expected=5");
}

TEST_F(FileTest, SizeIsTestedBeforeMtime) {
  std::string path = Write("f", "hello");
  // Both expectations are wrong here, and only the size is reported.
  Outcome o = HashOneRequest(path, 6, 0.0, false);
  EXPECT_EQ(o.kind, HashKind::kStatSizeMismatch);
  EXPECT_EQ(o.message, "actual=5, expected=6");
}

TEST_F(FileTest, MissingFileAndNulByte) {
  Outcome o = HashOneRequest(dir_ + "/missing", 0, 0, false);
  EXPECT_EQ(o.kind, HashKind::kComputeError);
  EXPECT_EQ(o.message, "stat failed: No such file or directory (os error 2)");
  // The explicit length keeps the NUL in the string; built from the literal alone it would end
  // after "a".
  Outcome nul = HashOneRequest(std::string("a\0b", 3), 0, 0, false);
  EXPECT_EQ(nul.kind, HashKind::kComputeError);
  EXPECT_EQ(nul.message, "stat failed: file name contained an unexpected NUL byte");
}

TEST_F(FileTest, DirectoryFailsOnTheFirstRead) {
  struct stat st;
  ASSERT_EQ(lstat(dir_.c_str(), &st), 0);
  // The directory's real size and mtime are passed so that the stat check succeeds and the error
  // comes from reading. That is why the message lacks the "stat failed: " prefix.
  double mtime = st.st_mtim.tv_sec * 1000.0 + st.st_mtim.tv_nsec / 1e6;
  Outcome o = HashOneRequest(dir_, static_cast<uint64_t>(st.st_size), mtime, false);
  EXPECT_EQ(o.kind, HashKind::kComputeError);
  EXPECT_EQ(o.message, "Is a directory (os error 21)");
}

TEST_F(FileTest, SymlinkIsVerifiedByItselfAndHashedThroughIt) {
  std::string target = Write("target", "0123456789");
  std::string link = dir_ + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // symlink() stamps the link with the current time, and verification looks at the link's own
  // mtime, so it has to be pinned as well.
  SetMtime(link, 1700000000, 500000000);
  // Expectation of the target: the link's own size (its target text) differs.
  EXPECT_EQ(HashOneRequest(link, 10, kMtime, false).kind, HashKind::kStatSizeMismatch);
  // Expectation of the link itself: verified, then 10 bytes read through it.
  Outcome o = HashOneRequest(link, target.size(), kMtime, false);
  // The link's size is the length of its target text, 35 for
  // "/tmp/sorvex-hash-test-XXXXXX/target", while reading follows the link and yields the 10 bytes
  // of content.
  EXPECT_EQ(o.kind, HashKind::kBytesReadMismatch);
  EXPECT_EQ(o.message, "bytes_read=10, expected=" + std::to_string(target.size()));
}

TEST_F(FileTest, BytesReadMismatchWhenContentDiffersFromMetadata) {
  // /proc files report size 0 but have content.
  struct stat st;
  if (lstat("/proc/self/status", &st) != 0) GTEST_SKIP() << "no /proc";
  double mtime = st.st_mtim.tv_sec * 1000.0 + st.st_mtim.tv_nsec / 1e6;
  Outcome o = HashOneRequest("/proc/self/status", 0, mtime, false);
  EXPECT_EQ(o.kind, HashKind::kBytesReadMismatch);
  // The length of this file varies from run to run, so only the text around the count is checked.
  EXPECT_EQ(o.message.rfind("bytes_read=", 0), 0u) << o.message;
  EXPECT_NE(o.message.find(", expected=0"), std::string::npos) << o.message;
}

TEST_F(FileTest, LargeFileStreamsThroughSeveralBuffers) {
  std::string content;
  content.reserve(3 * kReadBufferSize + 17);
  // The 17 extra bytes make the size no multiple of the buffer or of the 64-byte block, so the end
  // of the file leaves a partial block.
  for (size_t i = 0; i < 3 * kReadBufferSize + 17; ++i) content += static_cast<char>((i * 131) >> 3);
  std::string path = Write("big", content);
  FileHash h = HashFileWithName(path, false);
  ASSERT_TRUE(h.ok);
  EXPECT_EQ(h.bytes_read, content.size());
  EXPECT_EQ(ToHex(h.digest), Md5Hex(content));
  Outcome o = HashOneRequest(path, content.size(), kMtime, false);
  EXPECT_EQ(o.kind, HashKind::kOk);
  EXPECT_EQ(o.hash, Md5Hex(content));
}

TEST_F(FileTest, NamePrefixUsesTheNfcBaseName) {
  std::string a = Write("a.txt", "same");
  std::string b = Write("b.txt", "same");
  FileHash ha = HashFileWithName(a, true);
  FileHash hb = HashFileWithName(b, true);
  ASSERT_TRUE(ha.ok && hb.ok);
  // bytes_read is held against the file size, so counting the 5 bytes of "a.txt" would turn every
  // prefixed request into a mismatch.
  EXPECT_EQ(ha.bytes_read, 4u) << "the prefix is not counted";
  EXPECT_EQ(ToHex(ha.digest), Md5Hex("a.txtsame"));
  EXPECT_NE(ToHex(ha.digest), ToHex(hb.digest));

  // Separate directories keep the two spellings apart even on a filesystem that treats them as one
  // name.
  fs::create_directory(dir_ + "/nfc");
  fs::create_directory(dir_ + "/nfd");
  std::string composed = Write("nfc/caf\xC3\xA9", "menu");
  // This is a plain "e" followed by U+0301, which NFC composes to the U+00E9 of the other name.
  std::string decomposed = Write("nfd/cafe\xCC\x81", "menu");
  FileHash hc = HashFileWithName(composed, true);
  FileHash hd = HashFileWithName(decomposed, true);
  ASSERT_TRUE(hc.ok && hd.ok);
  EXPECT_EQ(ToHex(hc.digest), ToHex(hd.digest));
  // A hex escape takes in every hex digit that follows it; it ends here because "m" is not one.
  EXPECT_EQ(ToHex(hc.digest), Md5Hex("caf\xC3\xA9menu"));
}

TEST_F(FileTest, ComputeHashVerifiedTimesTheWholeRequest) {
  std::string path = Write("f", "hello");
  HashResult r = ComputeHashVerified(path, 5, kMtime);
  EXPECT_EQ(r.kind, HashKind::kOk);
  EXPECT_EQ(r.hash, "5d41402abc4b2a76b9719d911017c592");
  EXPECT_EQ(r.queue_wait_ms, 0.0);
  // Nothing is queued on this direct call, so the wait is zero and the compute time equals the
  // total.
  EXPECT_EQ(r.compute_duration_ms, r.total_duration_ms);
  EXPECT_GE(r.total_duration_ms, 0.0);
}

// The multi-lane hasher gives, request by request, exactly the outcome of
// HashOneRequest: lanes refilled as others finish, every size around the
// 64-byte block and the 512 KiB buffer, name prefixes, failures.
TEST_F(FileTest, MultiLaneHashingEqualsOneRequestAtATime) {
  std::vector<HashRequest> requests;
  uint32_t x = 99;
  // Unsigned arithmetic wraps, and the fixed seed makes every run use the same bytes. The content
  // takes the top 8 bits because the low bits of such a generator repeat quickly.
  auto next = [&] { return x = x * 1664525 + 1013904223; };
  // 55 bytes plus the padding byte and the 8-byte length fill one block exactly; 56 bytes need a
  // second one.
  const size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 127, 128, 4095, 65536, 65537, kReadBufferSize - 1,
                          kReadBufferSize, kReadBufferSize + 1, 2 * kReadBufferSize + 100, 3000000};
  int n = 0;
  for (size_t size : sizes) {
    std::string content(size, '\0');
    for (auto& c : content) c = static_cast<char>(next() >> 24);
    const int i = n++;
    std::string name = "m" + std::to_string(i) + (i % 2 ? "-cafe\xCC\x81" : "-caf\xC3\xA9");
    std::string path = Write(name, content);
    requests.push_back({path, size, kMtime, false});
    requests.push_back({path, size, kMtime, true});
  }
  requests.push_back({dir_ + "/missing", 0, 0, false});
  // File i owns entries 2i and 2i+1, so entry 3 is file 1, which is 1 byte long. The next request
  // therefore passes the size check and fails on mtime alone.
  requests.push_back({requests[3].path, 999, kMtime, false});     // size mismatch
  requests.push_back({requests[3].path, 1, kMtime + 10, false});  // mtime mismatch
  struct stat st;
  ASSERT_EQ(lstat(dir_.c_str(), &st), 0);
  requests.push_back({dir_, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec * 1000.0 + st.st_mtim.tv_nsec / 1e6,
                      false});  // read fails: EISDIR
  if (lstat("/proc/self/status", &st) == 0) {  // reads that are not multiples of 64, size 0
    requests.push_back({"/proc/self/stat", 0, st.st_mtim.tv_sec * 1000.0 + st.st_mtim.tv_nsec / 1e6, false});
  }

  // With 0 lanes the hasher must still accept a request; if it were full while idle, the loop
  // below would never advance.
  for (size_t lanes : {size_t{0}, size_t{1}, size_t{3}}) {
    MultiHasher multi(BestMd5Kernel(), lanes);
    std::vector<std::optional<Outcome>> got(requests.size());
    size_t started = 0;
    while (started < requests.size() || !multi.empty()) {
      while (started < requests.size() && !multi.full()) {
        // A value from Start means the request has already ended; otherwise its outcome comes
        // later from Step under the same tag, here the index of the request.
        if (auto ended = multi.Start(started, requests[started])) got[started] = *ended;
        ++started;
      }
      for (auto& finished : multi.Step()) {
        ASSERT_FALSE(got[finished.tag].has_value()) << "answered twice: " << finished.tag;
        got[finished.tag] = finished.outcome;
      }
    }
    for (size_t i = 0; i < requests.size(); ++i) {
      const auto& r = requests[i];
      if (r.path == "/proc/self/stat") {
        ASSERT_TRUE(got[i].has_value());
        // The content can change between two reads, so there is no second run to compare with.
        // Success is ruled out because the expected size is 0 and the file has content.
        EXPECT_TRUE(got[i]->kind == HashKind::kBytesReadMismatch || got[i]->kind == HashKind::kStatMtimeMismatch);
        continue;
      }
      Outcome want = HashOneRequest(r.path, r.expected_size, r.expected_mtime_ms, r.prefix_name);
      ASSERT_TRUE(got[i].has_value()) << i;
      EXPECT_EQ(got[i]->kind, want.kind) << r.path << " lanes " << lanes;
      EXPECT_EQ(got[i]->hash, want.hash) << r.path << " lanes " << lanes;
      EXPECT_EQ(got[i]->message, want.message) << r.path;
    }
  }
}

TEST_F(FileTest, MultiLaneAbortClosesEverything) {
  std::string path = Write("big", std::string(3 * kReadBufferSize, 'x'));
  // The iterator's own descriptor is listed in both counts, so it cancels out.
  size_t fds_before = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  {
    MultiHasher multi;
    for (size_t i = 0; i < multi.capacity(); ++i) ASSERT_FALSE(multi.Start(i, {path, 3 * kReadBufferSize, kMtime, false}));
    EXPECT_TRUE(multi.full());
    // Three buffers of content keep every file unfinished after one step, so Abort must hand back
    // as many requests as there are lanes.
    multi.Step();
    EXPECT_EQ(multi.Abort().size(), multi.capacity());
    EXPECT_TRUE(multi.empty());
    ASSERT_FALSE(multi.Start(0, {path, 3 * kReadBufferSize, kMtime, false}));
  }  // the destructor closes the last one
  EXPECT_EQ(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()), fds_before);
}

TEST(HashKinds, Names) {
  EXPECT_STREQ(KindName(HashKind::kOk), "Ok");
  EXPECT_STREQ(KindName(HashKind::kStatSizeMismatch), "StatSizeMismatch");
  EXPECT_STREQ(KindName(HashKind::kStatMtimeMismatch), "StatMtimeMismatch");
  EXPECT_STREQ(KindName(HashKind::kBytesReadMismatch), "BytesReadMismatch");
  EXPECT_STREQ(KindName(HashKind::kComputeError), "ComputeError");
}

}  // namespace
}  // namespace sorvex::hasher
