#pragma once
// The screen-cast streams captures read, each in a session of its own, kept
// open for a while after the last capture that read it so that the next
// capture of the same windows takes their newest frames instead of waiting
// for a new stream's first one; closed once nobody read them for `linger`.
//
// A stream that is open shows GNOME's screen-sharing indicator and costs
// the compositor a render of its window whenever that window changes, so
// the linger is short: it spans the captures of one task, not the session.
//
// Thread-safe: captures acquire streams from their own threads and may
// overlap (one abandoned by the core's bound while the next one starts);
// they share a stream they both need. A thread of the pool's own closes the
// streams whose time is up.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/gnome/capture/cast_layout.h"
#include "platform/linux/gnome/capture/pipewire_frames.h"
#include "platform/linux/gnome/capture/screen_cast_bus.h"

namespace handrel::linux_desktop {

class CastPool {
 public:
  // `linger` zero closes every stream as soon as the capture that opened it
  // is done.
  explicit CastPool(std::chrono::milliseconds linger);
  // Closes every stream (mutter's sessions end with the pool's connection).
  ~CastPool();
  CastPool(const CastPool&) = delete;
  CastPool& operator=(const CastPool&) = delete;

  struct Entry;

  // The streams one capture reads, in the order of its targets; a target
  // mutter would not record, or whose stream ended before it sent a frame
  // (a window closed meanwhile), has none. Given back when destroyed.
  class Lease {
   public:
    Lease(Lease&&) noexcept;
    ~Lease();
    // Calls `use` with the newest frame of the stream of target `index`;
    // false without a call when that target has no stream.
    bool withNewestFrame(size_t index, const std::function<void(const FrameView&)>& use) const;

   private:
    friend class CastPool;
    Lease(CastPool* pool, std::vector<std::shared_ptr<Entry>> entries);
    CastPool* pool_;
    std::vector<std::shared_ptr<Entry>> entries_;  // emptied by the pool when given back
  };

  // The streams of `targets`, each holding a frame: those already open as
  // they are, the others started (their sessions made together, their first
  // frames awaited together; one silent for two seconds started again) by
  // `deadline`. Throws
  // PlatformError when mutter's screen cast or PipeWire cannot be reached, or
  // a stream sends no first frame by the deadline.
  Lease acquire(const std::vector<CastTarget>& targets, Deadline deadline);

  // How many streams are open now.
  size_t openStreams();

 private:
  struct Services;
  std::shared_ptr<Services> servicesLocked();
  // Starts a stream of each target and puts it in the pool in place of any
  // there (null for a target mutter would not record). Throws PlatformError
  // when one fails otherwise.
  std::vector<std::shared_ptr<Entry>> startLocked(const std::vector<CastTarget>& targets,
                                                  const std::shared_ptr<Services>& services, Deadline deadline);
  void release(std::vector<std::shared_ptr<Entry>>& entries);
  void closeExpired();

  const std::chrono::milliseconds linger_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  bool stopping_ = false;
  std::shared_ptr<Services> services_;
  std::map<CastTarget, std::shared_ptr<Entry>> entries_;
  std::vector<std::shared_ptr<Entry>> retired_;  // replaced, ended once no capture reads them
  std::thread closer_;
};

}  // namespace handrel::linux_desktop
