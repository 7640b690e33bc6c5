#include "platform/linux/kde/wayland/wayland_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>


namespace handrel::linux_desktop {
namespace {

constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kOutputVersion = 3;  // done events

// The wl_display.sync answer, shared by the waiter and the listener (which
// may run after the waiter gave up).
struct SyncState {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
};

void onSyncDone(void* data, wl_callback* callback, uint32_t) {
  auto* state = static_cast<std::shared_ptr<SyncState>*>(data);
  {
    std::lock_guard lock((*state)->mutex);
    (*state)->answered = true;
  }
  (*state)->done.notify_all();
  delete state;
  wl_callback_destroy(callback);
}

const wl_callback_listener kSyncListener = {onSyncDone};

}  // namespace

std::unique_ptr<WaylandSession> WaylandSession::open(std::string& reason) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) {
    reason = "WAYLAND_DISPLAY is not set";
    return nullptr;
  }
  std::unique_ptr<WaylandSession> session(new WaylandSession);
  session->display_ = wl_display_connect(nullptr);
  if (!session->display_) {
    reason = std::string("cannot connect to the Wayland compositor ") + name + ": " + std::strerror(errno);
    return nullptr;
  }
  static const wl_registry_listener listener = {onGlobal, onGlobalRemove};
  session->registry_ = wl_display_get_registry(session->display_);
  wl_registry_add_listener(session->registry_, &listener, session.get());
  if (wl_display_roundtrip(session->display_) < 0) {
    reason = std::string("the Wayland compositor ") + name + " closed the connection";
    return nullptr;
  }
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    reason = "no pipe for the Wayland thread";
    return nullptr;
  }
  for (const Global& global : session->globals_) {
    if (global.interface != wl_seat_interface.name) continue;
    const uint32_t version = global.version < kSeatVersion ? global.version : kSeatVersion;
    session->seat_ = static_cast<wl_seat*>(wl_registry_bind(session->registry_, global.name, &wl_seat_interface, version));
    break;
  }
  session->wakeRead_ = pipeEnds[0];
  session->wakeWrite_ = pipeEnds[1];
  session->thread_ = std::thread([s = session.get()] { s->run(); });
  return session;
}

WaylandSession::~WaylandSession() {
  if (thread_.joinable()) {
    // The watchers' objects go on the dispatch thread, before it stops.
    call([this] {
      if (outputRemoved_)
        for (const auto& output : outputs_) outputRemoved_(output);
    });
    stopping_ = true;
    wake();
    thread_.join();
  }
  for (const auto& output : outputs_) wl_output_destroy(output.output);
  if (seat_) wl_seat_destroy(seat_);
  if (registry_) wl_registry_destroy(registry_);
  if (display_) {
    wl_display_flush(display_);
    wl_display_disconnect(display_);
  }
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

void WaylandSession::onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                              uint32_t version) {
  auto* self = static_cast<WaylandSession*>(data);
  const Global global{name, interface, version};
  if (global.interface != wl_output_interface.name) {
    // Only those offered when the connection opened: KWin decides what a
    // client may bind when it connects.
    if (self->dispatchId_ == std::thread::id()) self->globals_.push_back(global);
    return;
  }
  if (version < 2) return;
  self->outputGlobals_.push_back(global);
  if (self->outputAdded_) self->bindOutput(global);
  (void)registry;
}

void WaylandSession::bindOutput(const Global& global) {
  const uint32_t version = global.version < kOutputVersion ? global.version : kOutputVersion;
  OutputGlobal output{global.name,
                      static_cast<wl_output*>(wl_registry_bind(registry_, global.name, &wl_output_interface, version))};
  outputs_.push_back(output);
  outputAdded_(output);
}

void WaylandSession::onGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* self = static_cast<WaylandSession*>(data);
  std::erase_if(self->outputGlobals_, [name](const Global& g) { return g.name == name; });
  for (auto it = self->outputs_.begin(); it != self->outputs_.end(); ++it) {
    if (it->name != name) continue;
    if (self->outputRemoved_) self->outputRemoved_(*it);
    wl_output_destroy(it->output);
    self->outputs_.erase(it);
    return;
  }
}

uint32_t WaylandSession::offered(const wl_interface& interface) const {
  for (const Global& global : globals_)
    if (global.interface == interface.name) return global.version;
  return 0;
}

void* WaylandSession::bind(const wl_interface& interface, uint32_t maxVersion, uint32_t* version) {
  for (const Global& global : globals_) {
    if (global.interface != interface.name) continue;
    const uint32_t bound = global.version < maxVersion ? global.version : maxVersion;
    if (version) *version = bound;
    return wl_registry_bind(registry_, global.name, &interface, bound);
  }
  if (version) *version = 0;
  return nullptr;
}

void WaylandSession::watchOutputs(std::function<void(const OutputGlobal&)> added,
                                  std::function<void(const OutputGlobal&)> removed) {
  call([&] {
    if (outputRemoved_)
      for (const auto& output : outputs_) outputRemoved_(output);
    for (const auto& output : outputs_) wl_output_destroy(output.output);
    outputs_.clear();
    outputAdded_ = std::move(added);
    outputRemoved_ = std::move(removed);
    if (outputAdded_)
      for (const auto& global : outputGlobals_) bindOutput(global);
  });
}

void WaylandSession::wake() {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(wakeWrite_, &byte, 1);
}

bool WaylandSession::call(const std::function<void()>& task) {
  if (std::this_thread::get_id() == dispatchId_) {
    task();
    return true;
  }
  std::mutex doneMutex;
  std::condition_variable doneWake;
  bool done = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back([&] {
      task();
      std::lock_guard doneLock(doneMutex);
      done = true;
      doneWake.notify_all();
    });
  }
  wake();
  std::unique_lock lock(doneMutex);
  // The thread runs every task queued before it closed, even after an error.
  doneWake.wait(lock, [&] { return done; });
  return true;
}

void WaylandSession::flush() {
  if (alive_) wl_display_flush(display_);
}

bool WaylandSession::sync(double seconds) {
  auto state = std::make_shared<SyncState>();
  const bool sent = call([&] {
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kSyncListener, new std::shared_ptr<SyncState>(state));
  });
  if (!sent) return false;
  wake();  // so the thread flushes the request now
  std::unique_lock lock(state->mutex);
  return state->done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return state->answered; });
}

void WaylandSession::runTasks() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task();
}

void WaylandSession::run() {
  dispatchId_ = std::this_thread::get_id();
  // Writes to a clipboard reader that went away must fail, not end the
  // process.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  const int fd = wl_display_get_fd(display_);
  while (!stopping_ && alive_) {
    runTasks();
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) break;
    }
    short events = POLLIN;
    if (wl_display_flush(display_) < 0) {
      if (errno != EAGAIN) {
        wl_display_cancel_read(display_);
        alive_ = false;
        break;
      }
      events |= POLLOUT;  // the socket is full: flush again once it drains
    }
    pollfd fds[2] = {{fd, events, 0}, {wakeRead_, POLLIN, 0}};
    // Sleeps until the compositor sends, the socket drains or a caller wakes
    // the thread.
    const int ready = poll(fds, 2, -1);
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      if (wl_display_read_events(display_) < 0) alive_ = false;
    } else {
      wl_display_cancel_read(display_);
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) alive_ = false;
    if (fds[1].revents & POLLIN) {
      char buffer[64];
      while (read(wakeRead_, buffer, sizeof buffer) > 0) {
      }
    }
    if (wl_display_dispatch_pending(display_) < 0) alive_ = false;
  }
  // Callers waiting for a task are let go: their tasks still run, and later
  // calls are refused.
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  alive_ = false;
  runTasks();
}

}  // namespace handrel::linux_desktop
