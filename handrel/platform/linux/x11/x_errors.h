#pragma once
// What happens when the X server says no, or goes away.
//
// Xlib's defaults end the process on any protocol error (BadWindow when a
// window vanishes between two calls, say). installXErrorHandlers replaces
// them for the whole process: protocol errors are recorded in the log of the
// connection that met them and the call that caused them simply fails;
// losing the connection to the server ends the process with a message on
// standard error and a non-zero status, since the desktop session is over.

#include <X11/Xlib.h>

#include <cstdint>

namespace handrel::linux_desktop {

// Status of the process when the X server is lost.
inline constexpr int kServerLostStatus = 3;

// Makes Xlib thread-safe and installs both handlers; idempotent. Call before
// the first connection is opened.
void installXErrorHandlers();

// The number of protocol errors met on one connection. Counts only grow; a
// caller compares the count before and after its calls to know whether they
// met an error.
class XErrorLog {
 public:
  explicit XErrorLog(Display* display);
  ~XErrorLog();
  XErrorLog(const XErrorLog&) = delete;
  XErrorLog& operator=(const XErrorLog&) = delete;

  uint64_t count() const;

 private:
  Display* display_;
};

}  // namespace handrel::linux_desktop
