#pragma once
// Watches the raw keyboard and pointer input of the whole X server on a
// thread of its own, with a connection of its own, and keeps the latest
// time of each event type (idle_times.h). Synthesised input (XTest) counts
// like hardware input.
//
// Before the first event of a type, its time is taken from the screen saver
// extension's idle time at start-up: no input of any kind came after that.

#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/linux/input/idle_times.h"
#include "platform/linux/x11/x_connection.h"

namespace handrel::x11 {

class IdleListener {
 public:
  // Opens its connection, asks for the raw events of every master device and
  // starts listening; events are recorded from when the constructor returns.
  // Throws PlatformError when the server cannot be reached or lacks the
  // input (version 2.1) or screen saver extension.
  IdleListener();
  // Stops the thread and closes the connection.
  ~IdleListener();
  IdleListener(const IdleListener&) = delete;
  IdleListener& operator=(const IdleListener&) = delete;

  // Seconds since the latest event of a platform event type.
  double secondsSince(int type) const;

 private:
  void run();
  void handle(XGenericEventCookie& cookie);
  void readModifierKeycodes();

  std::unique_ptr<XConnection> x_;
  Display* display_ = nullptr;  // x_'s
  int inputOpcode_ = 0;
  int wake_[2] = {-1, -1};  // a pipe: the destructor writes to end the thread
  std::unique_ptr<LastEventTimes> times_;
  std::vector<bool> modifierKeycode_;  // by keycode
  unsigned heldButtons_ = 0;           // bit n - 1 for button n
  std::thread thread_;
};

// Seconds on the monotonic clock the listener's times use.
double monotonicSeconds();

}  // namespace handrel::x11
