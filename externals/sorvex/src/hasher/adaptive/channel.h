// Unbounded multi-producer multi-consumer channel with receive-with-deadline
// and disconnection (the pool's job queue and completion queue).
//
// A channel has any number of Sender and Receiver handles; both are
// copyable (a copy is one more end). Each value is taken by exactly one
// receiver, first in first out. Send fails (returning the value back) when no
// receiver is left; receive reports kDisconnected once no sender is left and
// the queue is empty. Node-API free.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sorvex::hasher {

enum class RecvStatus { kOk, kTimeout, kDisconnected };

template <class T>
class Channel;

namespace channel_detail {

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  size_t senders = 0;
  size_t receivers = 0;
};

}  // namespace channel_detail

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) { Attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { Reset(); }

  explicit operator bool() const { return state_ != nullptr; }

  // Queues `value`; returns it back when no receiver is left (or this end
  // was reset).
  std::optional<T> Send(T value) {
    if (!state_) return std::optional<T>(std::move(value));
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->receivers == 0) return std::optional<T>(std::move(value));
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return std::nullopt;
  }

  // Queues every value of `values` in order, with one lock and one wake-up,
  // and empties `values`; returns false and leaves them in place when no
  // receiver is left (or this end was reset).
  bool SendAll(std::vector<T>& values) {
    if (!state_) return false;
    if (values.empty()) return true;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->receivers == 0) return false;
      for (T& value : values) state_->queue.push_back(std::move(value));
    }
    values.clear();
    state_->ready.notify_all();
    return true;
  }

  // Drops this end.
  void Reset() {
    if (!state_) return;
    bool last;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

 private:
  friend class Channel<T>;
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) { Attach(); }
  void Attach() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->senders;
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(const Receiver& other) : state_(other.state_) { Attach(); }
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Receiver() { Reset(); }

  explicit operator bool() const { return state_ != nullptr; }

  // Waits until a value arrives, the deadline passes or the channel is
  // disconnected (no sender and empty queue).
  template <class Clock, class Duration>
  RecvStatus RecvUntil(const std::chrono::time_point<Clock, Duration>& deadline, T& out) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    for (;;) {
      if (!state_->queue.empty()) {
        out = std::move(state_->queue.front());
        state_->queue.pop_front();
        return RecvStatus::kOk;
      }
      if (state_->senders == 0) return RecvStatus::kDisconnected;
      if (state_->ready.wait_until(lock, deadline) == std::cv_status::timeout) {
        if (!state_->queue.empty()) continue;
        return state_->senders == 0 ? RecvStatus::kDisconnected : RecvStatus::kTimeout;
      }
    }
  }

  template <class Rep, class Period>
  RecvStatus RecvTimeout(std::chrono::duration<Rep, Period> timeout, T& out) {
    return RecvUntil(std::chrono::steady_clock::now() + timeout, out);
  }

  // Takes a value if one is queued now.
  bool TryRecv(T& out) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->queue.empty()) return false;
    out = std::move(state_->queue.front());
    state_->queue.pop_front();
    return true;
  }

  // Takes up to `limit` values that are queued now, with one lock, appending
  // them to `out`; returns how many.
  size_t TryRecvUpTo(size_t limit, std::vector<T>& out) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    size_t taken = 0;
    for (; taken < limit && !state_->queue.empty(); ++taken) {
      out.push_back(std::move(state_->queue.front()));
      state_->queue.pop_front();
    }
    return taken;
  }

  void Reset() {
    if (!state_) return;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      --state_->receivers;
    }
    state_.reset();
  }

 private:
  friend class Channel<T>;
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) { Attach(); }
  void Attach() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->receivers;
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Channel {
 public:
  // A new unbounded channel with one sender and one receiver.
  static std::pair<Sender<T>, Receiver<T>> Create() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
  }
};

}  // namespace sorvex::hasher
