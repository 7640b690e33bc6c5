#pragma once
// A message bus of the test program's own: dbus-daemon with a configuration
// that allows everything among this user's connections and activates no
// service, listening on a socket in a fresh folder. The daemon is ended by
// its pid when the object goes, and also when the thread that started it
// dies (the kernel's parent-death signal), so a crashed test leaves none
// behind. Start it from the thread that lives longest (the main thread).

#include <sys/types.h>

#include <memory>
#include <string>

namespace handrel::testing {

class PrivateSessionBus {
 public:
  // Starts the daemon and waits until it prints its address (at most 10 s).
  // Null, with `error` set, when it cannot.
  static std::unique_ptr<PrivateSessionBus> start(std::string& error);
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return address_; }
  pid_t pid() const { return pid_; }

 private:
  PrivateSessionBus() = default;
  void end();

  std::string folder_, address_;
  pid_t pid_ = -1;
};

}  // namespace handrel::testing
