#pragma once
// GNOME's displays: the logical monitors of org.gnome.Mutter.DisplayConfig's
// GetCurrentState (unrestricted, answers any session-bus client).
//
// A display's id is derived from the connector of its first monitor
// ("Meta-0", "DP-1"): the same for every process and every call while that
// connector drives it, never 0 (0 never names a display).

#include <gio/gio.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "values/geometry.h"

namespace handrel::linux_desktop {

struct LogicalMonitor {
  uint32_t id = 0;
  std::string connector;      // of its first monitor
  Rect frame;                 // global points (the stage's coordinates)
  double pixelsPerPoint = 1;  // pixels of a screen-cast frame per point of the frame
  bool primary = false;       // holds the top bar
};

// The id of the display a connector drives (a 32-bit FNV-1a hash of its
// name; 0 maps to 1).
uint32_t displayIdOf(const std::string& connector);

// The logical monitors of a GetCurrentState reply ("(ua((ssss)a(siiddada{sv})
// a{sv})a(iiduba(ssss)a{sv})a{sv})"), in its order. Each one's size is the
// current mode of its first monitor, turned by its transform, divided by its
// scale when the layout mode is logical (1); in the physical layout mode
// (2, mutter's default) points are pixels. Monitors without a current mode
// are left out; a reply of another type gives none.
std::vector<LogicalMonitor> logicalMonitorsOf(GVariant* state);

// Calls GetCurrentState on `connection`, waiting at most `timeoutMs`; absent
// when the call fails (no mutter on the bus, a time-out).
std::optional<std::vector<LogicalMonitor>> readLogicalMonitors(GDBusConnection* connection, int timeoutMs);

// The logical monitors read on a private session-bus connection (opened on
// the first read, opened again after it closed). Thread-safe.
class DisplayConfigReader {
 public:
  static constexpr int kTimeoutMs = 5000;
  DisplayConfigReader() = default;
  ~DisplayConfigReader();
  DisplayConfigReader(const DisplayConfigReader&) = delete;
  DisplayConfigReader& operator=(const DisplayConfigReader&) = delete;

  // Absent when they cannot be read.
  std::optional<std::vector<LogicalMonitor>> monitors();

 private:
  std::mutex mutex_;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace handrel::linux_desktop
