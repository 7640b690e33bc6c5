#pragma once
// The accessibility bus and the applications on it: the bus connection
// (found through the session bus's org.a11y.Bus), the applications the
// registry lists, the process id behind each bus name (from the bus's
// credentials, cached), and for each application the connection to call it
// on: its own peer-to-peer connection when it offers one, else the bus.
//
// Thread-safe. Every wait is bounded by the timeout given.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/atspi/dbus_call.h"

namespace handrel::linux_desktop {

// The path of an application's root object, and of "no object".
inline constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
inline constexpr const char* kNullPath = "/org/a11y/atspi/null";

// Where to send a call for one application.
struct Route {
  Connection connection;    // empty when the bus cannot be reached
  std::string destination;  // "" on a peer-to-peer connection
};

class AccessibilityBus {
 public:
  AccessibilityBus() = default;
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  // Whether the accessibility bus answers and accessibility is enabled on
  // the session (org.a11y.Status.IsEnabled).
  bool reachableAndEnabled(int timeoutMs);

  // The bus names of the applications the registry lists (empty when the
  // bus cannot be reached).
  std::vector<std::string> applications(int timeoutMs);
  // The bus name of the application of a process ("" when none).
  std::string applicationOf(int32_t pid, int timeoutMs);
  // The process behind a bus name (nullopt when the bus does not know it).
  std::optional<int32_t> pidOf(const std::string& busName, int timeoutMs);

  // Where calls to the application with this bus name go. A dead peer
  // connection is dropped and the bus used instead.
  Route route(const std::string& busName, int timeoutMs);

 private:
  GDBusConnection* busLocked(int timeoutMs);

  std::mutex mutex_;
  Connection bus_;
  std::map<std::string, int32_t> pids_;
  std::map<std::string, Connection> peers_;
  std::map<std::string, bool> noPeer_;  // applications that offered no peer address
};

}  // namespace handrel::linux_desktop
