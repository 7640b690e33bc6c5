/*
 * Hashes several files at once by feeding their data to a multi-lane MD5 kernel. Start puts a
 * request in a free lane, and Step must then be called repeatedly: it refills the used lanes,
 * hands back those that ended, or else hashes what is ready. Between calls a lane keeps its
 * unhashed bytes as data and available, inside its own buffer. Release returns a lane to the free
 * state and keeps active_ in line with the used flags.
 */
#include "hasher/compute/multi.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/os_error.h"

namespace sorvex::hasher {

// The cap at kernel.lanes also keeps Step's fixed pointer arrays and its ready list within the
// kernel's width.
MultiHasher::MultiHasher(const Md5LaneKernel& kernel, size_t lanes) : kernel_(kernel) {
  lanes_.resize(lanes == 0 ? kernel.lanes : std::min(lanes, kernel.lanes));
}

MultiHasher::~MultiHasher() {
  for (auto& lane : lanes_) Release(lane);
}

// Works on a free lane too: the descriptor is then -1 and used is false, so nothing is closed or
// counted down. Abort and the destructor rely on this.
void MultiHasher::Release(Lane& lane) {
  if (lane.fd >= 0) ::close(lane.fd);
  if (lane.used) --active_;
  // The buffer is taken out first because resetting the lane would free it.
  std::unique_ptr<unsigned char[]> buffer = std::move(lane.buffer);
  lane = Lane();
  lane.buffer = std::move(buffer);
}

void MultiHasher::ReleaseIdleBuffers() {
  for (auto& lane : lanes_) {
    if (!lane.used) lane.buffer.reset();
  }
}

std::optional<Outcome> MultiHasher::Start(uint64_t tag, const HashRequest& request) {
  auto free_lane = std::find_if(lanes_.begin(), lanes_.end(), [](const Lane& l) { return !l.used; });
  if (free_lane == lanes_.end()) return Outcome::Failure("worker panic");  // caller error: no free lane
  Lane& lane = *free_lane;
  // The buffer first: nothing needs undoing if it cannot be allocated.
  if (!lane.buffer) lane.buffer.reset(new unsigned char[kReadBufferSize]);
  lane.md5 = Md5();
  lane.bytes_read = 0;
  lane.available = 0;
  int fd = -1;
  // The lane is marked used only after this succeeds, so a request that ends here leaves it free
  // and active_ unchanged.
  if (auto ended = OpenRequest(request.path, request.expected_size, request.expected_mtime_ms, request.prefix_name,
                               lane.md5, &fd)) {
    return ended;
  }
  lane.used = true;
  ++active_;
  lane.tag = tag;
  lane.fd = fd;
  lane.expected_size = request.expected_size;
  return std::nullopt;
}

// On nullopt the lane is aligned and has at least 64 bytes at data, which Step needs to pass it to
// the kernel.
std::optional<Outcome> MultiHasher::Refill(Lane& lane) {
  for (;;) {
    // Completes a partly filled MD5 block first. With 10 bytes pending and 100 available, 54 are
    // taken and 46 remain, too few for a block, so they are buffered and more is read.
    if (lane.available && !lane.md5.aligned()) {
      size_t take = std::min(lane.available, 64 - lane.md5.pending());
      lane.md5.Update(lane.data, take);
      lane.data += take;
      lane.available -= take;
    }
    if (lane.md5.aligned() && lane.available >= 64) return std::nullopt;
    if (lane.available) {  // fewer than 64 bytes: they wait in the MD5 block buffer
      lane.md5.Update(lane.data, lane.available);
      lane.available = 0;
    }
    long n = ReadSome(lane.fd, lane.buffer.get(), kReadBufferSize);
    if (n < 0) return Outcome::Failure(OsErrorText(errno));
    if (n == 0) return FinishRequest(lane.bytes_read, lane.expected_size, lane.md5);
    lane.data = lane.buffer.get();
    lane.available = static_cast<size_t>(n);
    lane.bytes_read += static_cast<uint64_t>(n);
  }
}

std::vector<MultiHasher::Finished> MultiHasher::Step() {
  std::vector<Finished> finished;
  std::vector<Lane*> ready;
  for (auto& lane : lanes_) {
    if (!lane.used) continue;
    if (auto outcome = Refill(lane)) {
      finished.push_back(Finished{lane.tag, std::move(*outcome)});
      Release(lane);
    } else {
      ready.push_back(&lane);
    }
  }
  // Finished lanes are reported before any hashing; the ready lanes keep their data for the next
  // call.
  if (!finished.empty() || ready.empty()) return finished;

  if (ready.size() >= 2) {  // only a kernel of several lanes lets two lanes be used
    size_t blocks = SIZE_MAX;
    // The lane with the least data sets the run: with 8192, 100 and 640 bytes available, one block
    // is hashed in each. Refill guarantees at least one.
    for (Lane* lane : ready) blocks = std::min(blocks, lane->available / 64);
    Md5State scratch;
    Md5State* states[kMd5MaxLanes];
    const uint8_t* data[kMd5MaxLanes];
    for (size_t i = 0; i < kernel_.lanes; ++i) {
      if (i < ready.size()) {
        states[i] = &ready[i]->md5.state();
        data[i] = ready[i]->data;
      } else {  // idle lane: repeats lane 0's data into a scratch state
        states[i] = &scratch;
        data[i] = ready[0]->data;
      }
    }
    kernel_.blocks(states, data, blocks);
    for (Lane* lane : ready) {
      lane->data += blocks * 64;
      lane->available -= blocks * 64;
      lane->md5.Absorbed(blocks * 64);
    }
  } else {
    for (Lane* lane : ready) {
      // A lone lane passes everything on, including a tail shorter than a block; Refill realigns
      // it after the next read.
      lane->md5.Update(lane->data, lane->available);
      lane->data += lane->available;
      lane->available = 0;
    }
  }
  return finished;
}

std::vector<uint64_t> MultiHasher::Abort() {
  std::vector<uint64_t> tags;
  for (auto& lane : lanes_) {
    if (lane.used) tags.push_back(lane.tag);
    Release(lane);
  }
  return tags;
}

}  // namespace sorvex::hasher
