#pragma once
// A connection to the Wayland compositor that WAYLAND_DISPLAY names, the
// globals the KDE backend uses, and a thread of its own that dispatches
// their events.
//
// Globals: the seat is bound while the connection opens; every other
// global is bound by the part that uses it (bind), on the dispatch thread,
// so that its listener is set before any event of it is dispatched. KWin
// offers fake input and window management only to programs that its desktop
// entry grant names: without the grant they are not offered. Outputs come
// and go: watchOutputs reports them.
//
// Threads: requests that create no object (fake input's) may be sent from
// any thread; libwayland serialises them, and flush() sends them. Objects
// with listeners are made on the dispatch thread (call), so that no event
// reaches them before their listener is set; every listener runs on that
// thread and must not block.

#include <wayland-client.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace handrel::linux_desktop {

class WaylandSession {
 public:
  // Connects, reads the globals offered and binds the seat, then starts the
  // dispatch thread. Null, with the reason in `reason`, when no compositor
  // answers.
  static std::unique_ptr<WaylandSession> open(std::string& reason);
  // Stops the thread, destroys what the watchers made (they are told first)
  // and disconnects.
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  wl_display* display() const { return display_; }
  // The first seat; null when the compositor has none.
  wl_seat* seat() const { return seat_; }
  // The version of a global the compositor offered when the connection
  // opened (0: not offered).
  uint32_t offered(const wl_interface& interface) const;
  // Binds a global offered, at its version or `maxVersion` if lower, and
  // gives the version bound; null when it is not offered. On the dispatch
  // thread only (in call). The caller owns the object.
  void* bind(const wl_interface& interface, uint32_t maxVersion, uint32_t* version = nullptr);

  // Runs `task` on the dispatch thread and returns once it has run (at once
  // when called on that thread). False, without running it, when the
  // connection is gone.
  bool call(const std::function<void()>& task);
  // Sends the requests made so far (from any thread).
  void flush();
  // Returns once the compositor has handled every request sent before the
  // call and the events it sent before its answer have been dispatched;
  // false after `seconds` or when the connection is gone.
  bool sync(double seconds);
  // False once the compositor closed the connection or reported an error.
  bool alive() const { return alive_; }

  // An output global: its registry name and the bound wl_output (version 2
  // at least, so that it sends done events).
  struct OutputGlobal {
    uint32_t name = 0;
    wl_output* output = nullptr;
  };
  // Binds every output present now and added later and calls `added` for
  // it, and calls `removed` before an output is destroyed (the object is
  // still valid during the call); both on the dispatch thread. One watcher
  // per session: a new call replaces the watcher (the outputs are bound
  // afresh); empty functions end the watching.
  void watchOutputs(std::function<void(const OutputGlobal&)> added,
                    std::function<void(const OutputGlobal&)> removed);

 private:
  struct Global {
    uint32_t name = 0;
    std::string interface;
    uint32_t version = 0;
  };

  WaylandSession() = default;
  void run();
  void runTasks();
  void wake();
  void bindOutput(const Global& global);
  static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  std::vector<Global> globals_;        // those offered when the connection opened
  wl_seat* seat_ = nullptr;
  std::vector<Global> outputGlobals_;  // every output global offered now (the dispatch thread's)
  std::vector<OutputGlobal> outputs_;  // the bound ones, once watched
  std::function<void(const OutputGlobal&)> outputAdded_, outputRemoved_;
  int wakeRead_ = -1, wakeWrite_ = -1;
  std::atomic<bool> alive_{true};
  std::atomic<bool> stopping_{false};
  std::atomic<std::thread::id> dispatchId_{};
  std::mutex mutex_;  // guards tasks_ and closed_
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;  // the thread takes no more tasks
  std::thread thread_;
};

}  // namespace handrel::linux_desktop
