#include "platform/linux/x11/x_errors.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace handrel::linux_desktop {
namespace {

// Every open connection's error count, by display. Xlib calls the handler on
// the thread that met the error; the lock keeps the counts consistent.
std::mutex logsMutex;
std::map<Display*, uint64_t>& logs() {
  static auto* entries = new std::map<Display*, uint64_t>;  // never destroyed: handlers may run at exit
  return *entries;
}

int recordProtocolError(Display* display, XErrorEvent*) {
  std::lock_guard lock(logsMutex);
  auto it = logs().find(display);
  if (it == logs().end()) return 0;  // a connection nobody logs: the error is dropped
  ++it->second;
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
  logs()[display_] = 0;
}

XErrorLog::~XErrorLog() {
  std::lock_guard lock(logsMutex);
  logs().erase(display_);
}

uint64_t XErrorLog::count() const {
  std::lock_guard lock(logsMutex);
  auto it = logs().find(display_);
  return it != logs().end() ? it->second : 0;
}

}  // namespace handrel::linux_desktop
