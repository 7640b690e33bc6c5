#pragma once
// Watches the raw keyboard and pointer input of the whole X server on a
// thread of its own, with a connection of its own, and keeps the latest
// time of each event type (idle_times.h). Synthesised input (XTest) counts
// like hardware input.
//
// Before the first event of a type, its time is taken from the screen saver
// extension's idle time at start-up: no input of any kind came after that.
//
// Events reach the listener a moment after the server made them; catchUp
// waits for the ones made so far, so that input just synthesised counts.

#include <X11/Xlib.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/input/idle_times.h"
#include "platform/linux/x11/x_connection.h"

namespace handrel::linux_desktop {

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

  // Returns once every input event the server made before the call has been
  // recorded: the listener's thread makes a round trip on its connection and
  // records the events that came before the reply. Returns at once when the
  // thread has ended, and after a second at most.
  void catchUp();

 private:
  void run();
  void recordPendingEvents();
  void handle(XGenericEventCookie& cookie);
  void readModifierKeycodes();

  std::unique_ptr<XConnection> x_;
  Display* display_ = nullptr;  // x_'s
  int inputOpcode_ = 0;
  int wake_[2] = {-1, -1};  // a pipe: kStop ends the thread, kCatchUp asks for a round trip
  std::unique_ptr<LastEventTimes> times_;
  std::vector<bool> modifierKeycode_;  // by keycode
  unsigned heldButtons_ = 0;           // bit n - 1 for button n
  std::mutex mutex_;  // guards the three below
  std::condition_variable caughtUp_;
  uint64_t asked_ = 0, answered_ = 0;  // catch-up requests made, and answered by the thread
  bool ended_ = false;
  std::thread thread_;
};

// Seconds on the monotonic clock the listener's times use.
double monotonicSeconds();

}  // namespace handrel::linux_desktop
