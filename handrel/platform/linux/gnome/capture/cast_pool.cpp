/*
 * Keeps screen-cast streams open between captures and shares them among overlapping ones. acquire
 * looks targets up in entries_, starts the missing ones, counts the capture in each entry's users
 * and waits for first frames outside the lock. The Lease hands out frames; destroying it calls
 * release, which takes the counts back and stamps the time. The closer thread then drops unused
 * entries that have ended or outstayed the linger, and replaced ones from retired_.
 */
#include "platform/linux/gnome/capture/cast_pool.h"

#include <algorithm>
#include <optional>

#include "platform/platform_error.h"

namespace handrel::linux_desktop {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kSilenceRestart{2};

// The two connections every stream goes through, replaced together when
// either one is lost.
struct CastPool::Services {
  // Declared first so that it is destroyed last, after the PipeWire connection.
  std::unique_ptr<ScreenCastBus> bus;
  std::unique_ptr<PipeWireConnection> pipewire;

  bool alive() { return pipewire->alive() && bus->alive(); }
};

// One open stream and its session.
struct CastPool::Entry {
  // Keeps the connections this stream was opened on alive after the pool has moved to a new pair.
  std::shared_ptr<Services> services;
  std::string session;
  std::unique_ptr<FrameStream> frames;
  int users = 0;  // captures reading it now; guarded by the pool's mutex
  Clock::time_point lastUsed;

  bool ended() { return frames->failed() || services->bus->closed(session); }

  // The stream goes before its session is stopped; services is a member, so the bus is still there
  // for the call.
  ~Entry() {
    frames.reset();
    services->bus->stop(session);
  }
};

CastPool::Lease::Lease(CastPool* pool, std::vector<std::shared_ptr<Entry>> entries)
    : pool_(pool), entries_(std::move(entries)) {}

// The moved-from lease loses its pool, so its destructor gives nothing back and the counts drop
// once.
CastPool::Lease::Lease(Lease&& other) noexcept : pool_(other.pool_), entries_(std::move(other.entries_)) {
  other.pool_ = nullptr;
}

CastPool::Lease::~Lease() {
  if (pool_) pool_->release(entries_);
}

bool CastPool::Lease::withNewestFrame(size_t index, const std::function<void(const FrameView&)>& use) const {
  return index < entries_.size() && entries_[index] && entries_[index]->frames->withNewestFrame(use);
}

CastPool::CastPool(std::chrono::milliseconds linger) : linger_(linger) {
  closer_ = std::thread([this] { closeExpired(); });
}

// Every lease must be gone by now, since its destructor calls back through a raw pointer to the
// pool.
CastPool::~CastPool() {
  std::map<CastTarget, std::shared_ptr<Entry>> entries;
  std::vector<std::shared_ptr<Entry>> retired;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the closer cannot miss it between testing the flag and starting to
    // wait.
    stopping_ = true;
    wake_.notify_all();
  }
  // Joined without the lock, which the closer needs to leave its wait.
  closer_.join();
  {
    std::lock_guard lock(mutex_);
    entries.swap(entries_);
    retired.swap(retired_);
  }
  entries.clear();
  retired.clear();
  services_.reset();
}

// Streams waiting in retired_ are not counted, though they may still be open.
size_t CastPool::openStreams() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Call with mutex_ held. The pair is published only once both connections have opened, so a throw
// leaves no half-filled Services behind and the next call tries again.
std::shared_ptr<CastPool::Services> CastPool::servicesLocked() {
  if (services_ && services_->alive()) return services_;
  auto services = std::make_shared<Services>();
  std::string error;
  services->bus = ScreenCastBus::open(error);
  if (!services->bus) throw platform::PlatformError(error);
  services->pipewire = PipeWireConnection::open(error);
  if (!services->pipewire) throw platform::PlatformError(error);
  services_ = services;
  return services_;
}

// Call with mutex_ held. The result matches targets slot by slot, null where the target is gone.
std::vector<std::shared_ptr<CastPool::Entry>> CastPool::startLocked(const std::vector<CastTarget>& targets,
                                                                    const std::shared_ptr<Services>& services,
                                                                    Deadline deadline) {
  std::vector<std::shared_ptr<Entry>> started(targets.size());
  std::vector<ScreenCastBus::Outcome> outcomes = services->bus->start(targets, deadline);
  std::string failure;
  for (size_t k = 0; k < targets.size(); ++k) {
    ScreenCastBus::Outcome& outcome = outcomes[k];
    if (outcome.failure == ScreenCastBus::Failure::TargetGone) continue;
    std::unique_ptr<FrameStream> frames;
    if (outcome.failure == ScreenCastBus::Failure::None) {
      frames = services->pipewire->stream(outcome.started.node, outcome.error);
      // No Entry owns the session yet, so nothing else would stop it.
      if (!frames) services->bus->stop(outcome.started.session);
    }
    if (!frames) {
      if (failure.empty()) failure = outcome.error;
      continue;
    }
    auto entry = std::make_shared<Entry>();
    entry->services = services;
    entry->session = outcome.started.session;
    entry->frames = std::move(frames);
    // Another capture may still be reading the replaced stream, so it is kept until its users
    // reach zero.
    if (auto old = entries_.find(targets[k]); old != entries_.end()) retired_.push_back(old->second);
    entries_[targets[k]] = entry;
    started[k] = entry;
  }
  // What was started is in the pool (the closer ends it); the capture fails.
  if (!failure.empty()) throw platform::PlatformError("GNOME's screen cast failed: " + failure);
  return started;
}

CastPool::Lease CastPool::acquire(const std::vector<CastTarget>& targets, Deadline deadline) {
  std::vector<std::shared_ptr<Entry>> chosen(targets.size());
  {
    std::lock_guard lock(mutex_);
    const auto services = servicesLocked();
    std::vector<CastTarget> missing;
    for (size_t k = 0; k < targets.size(); ++k) {
      auto it = entries_.find(targets[k]);
      // An entry on older connections is replaced even if it has not ended, so new captures read
      // through the current pair only.
      if (it != entries_.end() && (it->second->services != services || it->second->ended())) {
        retired_.push_back(it->second);  // ended once no capture reads it
        entries_.erase(it);
        it = entries_.end();
      }
      if (it != entries_.end())
        chosen[k] = it->second;
      else if (std::find(missing.begin(), missing.end(), targets[k]) == missing.end())
        missing.push_back(targets[k]);
    }
    startLocked(missing, services, deadline);
    // The same target twice in one capture reads one stream.
    for (size_t k = 0; k < targets.size(); ++k)
      if (auto it = entries_.find(targets[k]); !chosen[k] && it != entries_.end()) chosen[k] = it->second;
    // Counted before the lock is let go, or the closer could drop a new stream before its first
    // frame. A target listed twice adds 2, and release takes 2 back.
    for (auto& entry : chosen)
      if (entry) ++entry->users;
    wake_.notify_all();
  }
  // Built before the waiting starts, so that a throw below still gives the counts back.
  Lease lease(this, std::move(chosen));
  // A new stream's first frame can go missing under load (mutter renders
  // the next one only when the window changes): a stream silent for
  // kSilenceRestart is started anew.
  for (;;) {
    // One limit shared by all the streams of a round, not one each: with 5 seconds left the round
    // ends after 2, with 1 left after 1.
    const Deadline attempt = std::min(deadline, Clock::now() + kSilenceRestart);
    std::vector<size_t> silent;
    for (size_t k = 0; k < lease.entries_.size(); ++k) {
      const auto& entry = lease.entries_[k];
      if (entry && !entry->frames->waitForFrame(attempt) && !entry->frames->failed()) silent.push_back(k);
    }
    if (silent.empty()) return lease;
    if (Clock::now() >= deadline) throw platform::PlatformError("GNOME's screen cast sent no frame in time");
    // Declared after the lease, so if startLocked throws, the mutex is free again before the
    // lease's destructor locks it.
    std::lock_guard lock(mutex_);
    std::vector<CastTarget> again;
    for (size_t k : silent) again.push_back(targets[k]);
    const auto restarted = startLocked(again, servicesLocked(), deadline);
    for (size_t m = 0; m < silent.size(); ++m) {
      auto& slot = lease.entries_[silent[m]];
      // The count moves to the replacement. The pool still holds the old entry, so overwriting the
      // slot does not destroy it under the lock.
      --slot->users;
      slot = restarted[m];
      if (slot) ++slot->users;
    }
    wake_.notify_all();
  }
}

void CastPool::release(std::vector<std::shared_ptr<Entry>>& entries) {
  // The closer ends what is due, off the capture's thread: the references
  // are let go under the lock, while the pool still holds its own.
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  for (const auto& entry : entries) {
    if (!entry) continue;
    --entry->users;
    entry->lastUsed = now;
  }
  entries.clear();
  wake_.notify_all();
}

void CastPool::closeExpired() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Entry>> expired;
    std::optional<Clock::time_point> next;
    for (auto it = entries_.begin(); it != entries_.end();) {
      Entry& entry = *it->second;
      // An entry being read stays even if it has ended; its reader's release wakes this thread to
      // look again.
      if (entry.users == 0 && (entry.ended() || now - entry.lastUsed >= linger_)) {
        expired.push_back(it->second);
        it = entries_.erase(it);
        continue;
      }
      // Sleeps until the earliest due time: with a linger of 5 seconds and entries last used at 10
      // and 12, until 15. Entries in use set no time.
      if (entry.users == 0) next = std::min(next.value_or(entry.lastUsed + linger_), entry.lastUsed + linger_);
      ++it;
    }
    // No linger here: acquire looks only in entries_, so a retired stream cannot be picked up
    // again.
    for (auto it = retired_.begin(); it != retired_.end();) {
      if ((*it)->users > 0) {
        ++it;
        continue;
      }
      expired.push_back(*it);
      it = retired_.erase(it);
    }
    if (!expired.empty()) {
      lock.unlock();
      expired.clear();  // sessions stopped outside the lock
      lock.lock();
      // Entries and stopping_ may have changed while unlocked, so everything is looked at afresh
      // before waiting.
      continue;
    }
    if (next)
      wake_.wait_until(lock, *next);
    else
      wake_.wait(lock);
  }
}

}  // namespace handrel::linux_desktop
