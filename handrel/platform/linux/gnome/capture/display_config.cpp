/*
 * Reads the monitor layout from mutter over D-Bus and turns it into monitors with a frame and a
 * pixel scale. DisplayConfigReader keeps one private connection, reopens it once closed, and
 * passes it to readLogicalMonitors, whose reply logicalMonitorsOf parses. The parser collects each
 * monitor's current mode by identity, then joins the logical monitors to those modes. A failed
 * connection or call gives no value, while a reply with nothing usable gives an empty list.
 */
#include "platform/linux/gnome/capture/display_config.h"

#include <cmath>
#include <map>
#include <tuple>

#include "platform/linux/gnome/capture/private_bus.h"

namespace handrel::linux_desktop {
namespace {

// The child indexes used below depend on this exact shape, which is checked before anything is
// read.
constexpr const char* kStateType = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";
constexpr uint32_t kLogicalLayout = 1;

using MonitorKey = std::tuple<std::string, std::string, std::string, std::string>;

struct Mode {
  int width = 0, height = 0;
};

// A mode without the property counts as not current.
bool isCurrent(GVariant* properties) {
  gboolean current = FALSE;
  return g_variant_lookup(properties, "is-current", "b", &current) && current;
}

// The current mode of every monitor, by its (connector, vendor, product, serial).
std::map<MonitorKey, Mode> currentModes(GVariant* monitors) {
  std::map<MonitorKey, Mode> modes;
  GVariantIter monitorIter;
  g_variant_iter_init(&monitorIter, monitors);
  while (GVariant* monitor = g_variant_iter_next_value(&monitorIter)) {
    const gchar *connector, *vendor, *product, *serial;
    GVariant* modeList = nullptr;
    // The & formats borrow the strings from the variant; they are copied into the key before
    // monitor is released.
    g_variant_get_child(monitor, 0, "(&s&s&s&s)", &connector, &vendor, &product, &serial);
    modeList = g_variant_get_child_value(monitor, 1);
    GVariantIter modeIter;
    g_variant_iter_init(&modeIter, modeList);
    while (GVariant* mode = g_variant_iter_next_value(&modeIter)) {
      gint32 width = 0, height = 0;
      GVariant* properties = g_variant_get_child_value(mode, 6);
      g_variant_get_child(mode, 1, "i", &width);
      g_variant_get_child(mode, 2, "i", &height);
      // A monitor with no current mode gets no entry, and so its logical monitor is left out
      // later.
      if (isCurrent(properties)) modes[MonitorKey{connector, vendor, product, serial}] = Mode{width, height};
      g_variant_unref(properties);
      g_variant_unref(mode);
    }
    g_variant_unref(modeList);
    g_variant_unref(monitor);
  }
  return modes;
}

}  // namespace

uint32_t displayIdOf(const std::string& connector) {
  // FNV-1a over the name's bytes, wrapping at 32 bits: the same connector gets the same id on
  // every read, without any stored table.
  uint32_t hash = 2166136261u;
  for (unsigned char c : connector) hash = (hash ^ c) * 16777619u;
  // Zero is never returned as an id.
  return hash ? hash : 1;
}

std::vector<LogicalMonitor> logicalMonitorsOf(GVariant* state) {
  std::vector<LogicalMonitor> result;
  if (!state || !g_variant_is_of_type(state, G_VARIANT_TYPE(kStateType))) return result;
  GVariant* monitors = g_variant_get_child_value(state, 1);
  GVariant* logical = g_variant_get_child_value(state, 2);
  GVariant* properties = g_variant_get_child_value(state, 3);
  const auto modes = currentModes(monitors);
  // Stays 2 when the property is missing; sizes are then left in the mode's pixels and
  // pixelsPerPoint keeps its default.
  guint32 layout = 2;
  g_variant_lookup(properties, "layout-mode", "u", &layout);

  GVariantIter iter;
  g_variant_iter_init(&iter, logical);
  while (GVariant* entry = g_variant_iter_next_value(&iter)) {
    gint32 x = 0, y = 0;
    gdouble scale = 1;
    guint32 transform = 0;
    gboolean primary = FALSE;
    g_variant_get_child(entry, 0, "i", &x);
    g_variant_get_child(entry, 1, "i", &y);
    g_variant_get_child(entry, 2, "d", &scale);
    g_variant_get_child(entry, 3, "u", &transform);
    g_variant_get_child(entry, 4, "b", &primary);
    GVariant* members = g_variant_get_child_value(entry, 5);
    // Only the first member gives the connector, id and mode, so several monitors showing the same
    // picture yield one entry.
    if (g_variant_n_children(members) > 0) {
      const gchar *connector, *vendor, *product, *serial;
      g_variant_get_child(members, 0, "(&s&s&s&s)", &connector, &vendor, &product, &serial);
      auto mode = modes.find(MonitorKey{connector, vendor, product, serial});
      if (mode != modes.end() && scale > 0) {
        // A 3840 by 2160 mode with transform 1 becomes 2160 by 3840; in the logical layout at
        // scale 1.5 the frame is 1440 by 2560 points.
        double width = mode->second.width, height = mode->second.height;
        if (transform % 2 == 1) std::swap(width, height);  // turned by 90 or 270 degrees
        LogicalMonitor monitor;
        monitor.connector = connector;
        monitor.id = displayIdOf(connector);
        monitor.primary = primary;
        if (layout == kLogicalLayout) {
          width = std::round(width / scale);
          height = std::round(height / scale);
          monitor.pixelsPerPoint = scale;
        }
        monitor.frame = Rect{static_cast<double>(x), static_cast<double>(y), width, height};
        result.push_back(monitor);
      }
    }
    g_variant_unref(members);
    g_variant_unref(entry);
  }
  g_variant_unref(properties);
  g_variant_unref(logical);
  g_variant_unref(monitors);
  return result;
}

std::optional<std::vector<LogicalMonitor>> readLogicalMonitors(GDBusConnection* connection, int timeoutMs) {
  if (!connection) return std::nullopt;
  GError* error = nullptr;
  // Blocks for up to timeoutMs and does not launch the service if it is not running. A reply of
  // another type counts as an error.
  GVariant* state = g_dbus_connection_call_sync(
      connection, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
      "GetCurrentState", nullptr, G_VARIANT_TYPE(kStateType), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr,
      &error);
  if (!state) {
    g_clear_error(&error);
    return std::nullopt;
  }
  auto monitors = logicalMonitorsOf(state);
  g_variant_unref(state);
  return monitors;
}

DisplayConfigReader::~DisplayConfigReader() {
  if (connection_) g_object_unref(connection_);
}

std::optional<std::vector<LogicalMonitor>> DisplayConfigReader::monitors() {
  GDBusConnection* connection = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (connection_ && g_dbus_connection_is_closed(connection_)) g_clear_object(&connection_);
    if (!connection_) {
      std::string error;
      connection_ = openPrivateSessionBus(error);
    }
    // A reference of its own keeps the connection valid during the call, which runs without the
    // lock, even if another thread replaces connection_ meanwhile.
    if (connection_) connection = G_DBUS_CONNECTION(g_object_ref(connection_));
  }
  if (!connection) return std::nullopt;
  auto monitors = readLogicalMonitors(connection, kTimeoutMs);
  g_object_unref(connection);
  return monitors;
}

}  // namespace handrel::linux_desktop
