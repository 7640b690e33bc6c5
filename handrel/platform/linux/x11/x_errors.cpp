#include "platform/linux/x11/x_errors.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace handrel::linux_desktop {
namespace {

struct LogEntry {
  uint64_t count = 0;
  XErrorRecord last;
};

// Every open connection's log, by display. Xlib calls the handler on the
// thread that met the error; the lock keeps the logs consistent.
std::mutex logsMutex;
std::map<Display*, LogEntry>& logs() {
  static auto* entries = new std::map<Display*, LogEntry>;  // never destroyed: handlers may run at exit
  return *entries;
}

int recordProtocolError(Display* display, XErrorEvent* event) {
  std::lock_guard lock(logsMutex);
  auto it = logs().find(display);
  if (it == logs().end()) return 0;  // a connection nobody logs: the error is dropped
  ++it->second.count;
  it->second.last = XErrorRecord{event->error_code, event->request_code, event->resourceid};
  return 0;
}

void writeStderr(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

std::atomic<bool> serverLostReported{false};

[[noreturn]] void endOnServerLoss(Display* display) {
  if (!serverLostReported.exchange(true)) {
    char message[512];
    std::snprintf(message, sizeof message,
                  "handrel: lost the connection to the X server %s; the desktop session is over\n",
                  display ? DisplayString(display) : "");
    writeStderr(message);
  }
  // Nothing can be answered without the server; other threads may be inside
  // Xlib, so leave without running exit handlers.
  ::_exit(kServerLostStatus);
}

int onServerLost(Display* display) { endOnServerLoss(display); }

}  // namespace

void installXErrorHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(recordProtocolError);
    XSetIOErrorHandler(onServerLost);
  });
}

XErrorLog::XErrorLog(Display* display) : display_(display) {
  std::lock_guard lock(logsMutex);
  logs()[display_] = LogEntry{};
}

XErrorLog::~XErrorLog() {
  std::lock_guard lock(logsMutex);
  logs().erase(display_);
}

uint64_t XErrorLog::count() const {
  std::lock_guard lock(logsMutex);
  auto it = logs().find(display_);
  return it != logs().end() ? it->second.count : 0;
}

XErrorRecord XErrorLog::last() const {
  std::lock_guard lock(logsMutex);
  auto it = logs().find(display_);
  return it != logs().end() ? it->second.last : XErrorRecord{};
}

}  // namespace handrel::linux_desktop
