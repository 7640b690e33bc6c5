// Multi-lane request hashing for the pool workers -- Node-API free.
//
// A worker runs as many requests at once as its lane kernel has lanes
// (md5_lanes.h: sixteen with AVX-512, eight with AVX2, else one): each
// request keeps its own 512 KiB read buffer and descriptor and is verified,
// opened, read and finished exactly as HashOneRequest does; only the MD5
// block function advances the lanes together whenever two or more lanes
// have data. A single stream is hashed with the scalar function.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hasher/compute/compute.h"
#include "hasher/compute/md5.h"
#include "hasher/compute/md5_lanes.h"

namespace sorvex::hasher {

struct HashRequest {
  std::string path;
  uint64_t expected_size = 0;
  double expected_mtime_ms = 0;
  bool prefix_name = false;
};

class MultiHasher {
 public:
  // Hashes with `kernel` (the widest this CPU runs by default) in `lanes`
  // lanes: 0 = the kernel's lane count; more than that is cut to it.
  explicit MultiHasher(const Md5LaneKernel& kernel = BestMd5Kernel(), size_t lanes = 0);
  ~MultiHasher();  // closes every open descriptor
  MultiHasher(const MultiHasher&) = delete;
  MultiHasher& operator=(const MultiHasher&) = delete;

  size_t capacity() const { return lanes_.size(); }
  size_t active() const { return active_; }
  bool full() const { return active_ == lanes_.size(); }
  bool empty() const { return active_ == 0; }

  // Starts a request in a free lane (the caller checks !full()): verify_stat,
  // name prefix, open. Returns the outcome at once when the request ended
  // there; otherwise the request holds a lane until Step reports it.
  std::optional<Outcome> Start(uint64_t tag, const HashRequest& request);

  struct Finished {
    uint64_t tag;
    Outcome outcome;
  };
  // One round: every lane reads until it has a block or ends; finished
  // lanes are reported; otherwise the common run of blocks is hashed. May
  // return nothing (call again while !empty()).
  std::vector<Finished> Step();

  // Gives up every lane (descriptors closed) and returns their tags.
  std::vector<uint64_t> Abort();

  // A lane keeps its 512 KiB buffer for its next request (allocating and
  // freeing it per request costs page faults); the worker drops the buffers
  // of free lanes when it goes idle.
  void ReleaseIdleBuffers();

 private:
  struct Lane {
    bool used = false;
    uint64_t tag = 0;
    int fd = -1;
    Md5 md5;
    std::unique_ptr<unsigned char[]> buffer;  // one 512 KiB buffer per request
    const unsigned char* data = nullptr;
    size_t available = 0;
    uint64_t bytes_read = 0;
    uint64_t expected_size = 0;
  };
  // Reads until the lane has an aligned block; returns the outcome when the
  // request ended (end of file or read error).
  std::optional<Outcome> Refill(Lane& lane);
  void Release(Lane& lane);

  const Md5LaneKernel& kernel_;
  std::vector<Lane> lanes_;
  size_t active_ = 0;
};

}  // namespace sorvex::hasher
