// Every MD5 lane kernel and one-stream block function this processor runs,
// against GLib's MD5: the block function lane by lane, and whole files hashed by the multi-lane request
// hasher (random contents, every length around the padding boundaries,
// empty files, files that end while other lanes go on, name prefixes).
// Kernels the processor lacks are skipped with a message.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "hasher/compute/compute.h"
#include "hasher/compute/md5.h"
#include "hasher/compute/md5_lanes.h"
#include "hasher/compute/multi.h"

namespace sorvex::hasher {
namespace {

namespace fs = std::filesystem;

std::string ReferenceMd5(const std::string& data) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(data.data()), data.size());
  std::string out(hex);
  g_free(hex);
  return out;
}

std::string RandomBytes(std::mt19937& rng, size_t size) {
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

std::string Label(Md5Kernel kind) {
  switch (kind) {
    case Md5Kernel::kScalar: return "Scalar";
    case Md5Kernel::kAvx2x8: return "Avx2x8";
    case Md5Kernel::kAvx512x16: return "Avx512x16";
  }
  return "Unknown";
}

class Md5Kernels : public testing::TestWithParam<Md5Kernel> {
 protected:
  void SetUp() override {
    kernel_ = FindMd5Kernel(GetParam());
    if (!kernel_) GTEST_SKIP() << "this processor cannot run the " << Label(GetParam()) << " kernel: not tested";
  }
  const Md5LaneKernel* kernel_ = nullptr;
};

// Lanes start from distinct states and read distinct, unaligned data; each
// must end where the scalar block function ends.
TEST_P(Md5Kernels, EveryLaneEqualsTheScalarBlockFunction) {
  std::mt19937 rng(7);
  const size_t lanes = kernel_->lanes;
  std::string data = RandomBytes(rng, lanes * 64 * 41 + 64);
  for (size_t blocks : {1u, 2u, 7u, 40u}) {
    Md5State lane_states[kMd5MaxLanes], scalar[kMd5MaxLanes];
    Md5State* states[kMd5MaxLanes];
    const uint8_t* ptrs[kMd5MaxLanes];
    for (size_t i = 0; i < lanes; ++i) {
      lane_states[i].a += static_cast<uint32_t>(rng());
      lane_states[i].d ^= static_cast<uint32_t>(rng());
      scalar[i] = lane_states[i];
      states[i] = &lane_states[i];
      ptrs[i] = reinterpret_cast<const uint8_t*>(data.data()) + i * 64 * 41 + i % 5;
    }
    kernel_->blocks(states, ptrs, blocks);
    for (size_t i = 0; i < lanes; ++i) {
      Md5Blocks(scalar[i], ptrs[i], blocks);
      EXPECT_TRUE(lane_states[i].a == scalar[i].a && lane_states[i].b == scalar[i].b &&
                  lane_states[i].c == scalar[i].c && lane_states[i].d == scalar[i].d)
          << "lane " << i << ", " << blocks << " blocks";
    }
  }
}

TEST_P(Md5Kernels, FilesHashLikeTheReference) {
  char templ[] = "/tmp/sorvex-md5-lanes-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  std::mt19937 rng(2024);

  struct File {
    std::string path;
    std::string content;
    double mtime_ms;
  };
  std::vector<File> files;
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 200; ++size) sizes.push_back(size);  // 55/56/64 and their multiples up to 3 blocks
  for (size_t size : {kReadBufferSize - 1, kReadBufferSize, kReadBufferSize + 55, kReadBufferSize + 56}) {
    sizes.push_back(size);
  }
  for (int i = 0; i < 40; ++i) sizes.push_back(rng() % 300000);
  for (size_t size : sizes) {
    std::string path = dir + "/f" + std::to_string(files.size());
    std::string content = RandomBytes(rng, size);
    std::ofstream(path, std::ios::binary) << content;
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    files.push_back({path, content, st.st_mtim.tv_sec * 1000.0 + st.st_mtim.tv_nsec / 1e6});
  }

  // Requests enter lanes as others finish: short and long files mixed, so
  // files end while the rest of the batch goes on. Every seventh request
  // hashes the name first.
  std::shuffle(files.begin(), files.end(), rng);
  MultiHasher multi(*kernel_);
  ASSERT_EQ(multi.capacity(), kernel_->lanes);
  std::vector<std::optional<Outcome>> got(files.size());
  size_t started = 0;
  while (started < files.size() || !multi.empty()) {
    while (started < files.size() && !multi.full()) {
      const File& f = files[started];
      if (auto ended = multi.Start(started, {f.path, f.content.size(), f.mtime_ms, started % 7 == 0})) {
        got[started] = *ended;
      }
      ++started;
    }
    for (auto& finished : multi.Step()) got[finished.tag] = finished.outcome;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(got[i].has_value()) << files[i].path;
    EXPECT_EQ(got[i]->kind, HashKind::kOk) << got[i]->message;
    std::string fed = (i % 7 == 0 ? fs::path(files[i].path).filename().string() : "") + files[i].content;
    EXPECT_EQ(got[i]->hash, ReferenceMd5(fed)) << files[i].content.size() << " bytes, kernel " << kernel_->name;
  }
  fs::remove_all(dir);
}

// The one-stream block functions: from random states over random,
// unaligned data, each must end where GLib's MD5 of the same message does
// (lengths around the padding boundaries, through Md5's own padding), and
// where the portable function ends block by block.
class Md5Streams : public testing::TestWithParam<Md5Stream> {
 protected:
  void SetUp() override {
    blocks_ = FindMd5Stream(GetParam());
    if (!blocks_) GTEST_SKIP() << "this processor cannot run this one-stream function: not tested";
  }
  Md5BlocksFunction blocks_ = nullptr;
};

TEST_P(Md5Streams, BlocksEqualThePortableFunction) {
  std::mt19937 rng(11);
  const std::string data = RandomBytes(rng, 64 * 300 + 7);
  for (size_t blocks : {1u, 2u, 17u, 300u}) {
    Md5State state, portable;
    state.a ^= static_cast<uint32_t>(rng());
    state.c += static_cast<uint32_t>(rng());
    portable = state;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + blocks % 7;
    blocks_(state, p, blocks);
    Md5Blocks(portable, p, blocks);
    EXPECT_TRUE(state.a == portable.a && state.b == portable.b && state.c == portable.c && state.d == portable.d)
        << blocks << " blocks";
  }
}

TEST_P(Md5Streams, MessagesHashLikeTheReference) {
  std::mt19937 rng(5);
  for (size_t size = 0; size <= 300; size += (size < 200 ? 1 : 37)) {
    const std::string message = RandomBytes(rng, size);
    Md5State state;
    std::string padded = message + '\x80';
    while (padded.size() % 64 != 56) padded += '\0';
    const uint64_t bits = 8 * static_cast<uint64_t>(size);
    for (int i = 0; i < 8; ++i) padded += static_cast<char>(bits >> (8 * i));
    blocks_(state, reinterpret_cast<const uint8_t*>(padded.data()), padded.size() / 64);
    Md5Digest digest;
    const uint32_t words[4] = {state.a, state.b, state.c, state.d};
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    EXPECT_EQ(ToHex(digest), ReferenceMd5(message)) << size << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(AllStreams, Md5Streams, testing::Values(Md5Stream::kPortable, Md5Stream::kAvx512),
                         [](const testing::TestParamInfo<Md5Stream>& info) {
                           return info.param == Md5Stream::kPortable ? "Portable" : "Avx512";
                         });

INSTANTIATE_TEST_SUITE_P(AllKernels, Md5Kernels,
                         testing::Values(Md5Kernel::kScalar, Md5Kernel::kAvx2x8, Md5Kernel::kAvx512x16),
                         [](const testing::TestParamInfo<Md5Kernel>& info) { return Label(info.param); });

}  // namespace
}  // namespace sorvex::hasher
