#include "platform/linux/gnome/display_config.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/linux/atspi/dbus_call.h"

namespace handrel::linux_desktop {
namespace {

constexpr const char* kStateType = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";
constexpr int kCallTimeoutMs = 5000;
// layout-mode: 1 logical (sizes divided by the scale), 2 physical.
constexpr guint32 kLogicalLayout = 1;

struct ModeSize {
  int width = 0, height = 0;
};

// The current mode's size of each connector.
std::map<std::string, ModeSize> currentModes(GVariant* monitors) {
  std::map<std::string, ModeSize> sizes;
  GVariantIter monitorIter;
  g_variant_iter_init(&monitorIter, monitors);
  while (GVariant* monitor = g_variant_iter_next_value(&monitorIter)) {
    Variant owned(monitor);
    const char* connector = "";
    GVariant* modes = nullptr;
    g_variant_get_child(monitor, 0, "(&ssss)", &connector, nullptr, nullptr, nullptr);
    modes = g_variant_get_child_value(monitor, 1);
    Variant ownedModes(modes);
    GVariantIter modeIter;
    g_variant_iter_init(&modeIter, modes);
    while (GVariant* mode = g_variant_iter_next_value(&modeIter)) {
      Variant ownedMode(mode);
      gint32 width = 0, height = 0;
      GVariant* properties = g_variant_get_child_value(mode, 6);
      Variant ownedProperties(properties);
      g_variant_get_child(mode, 1, "i", &width);
      g_variant_get_child(mode, 2, "i", &height);
      gboolean current = FALSE;
      if (g_variant_lookup(properties, "is-current", "b", &current) && current)
        sizes[connector] = ModeSize{width, height};
    }
  }
  return sizes;
}

}  // namespace

uint32_t displayIdOfConnector(const std::string& connector) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : connector) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash == 0 ? 1 : hash;
}

std::vector<GnomeMonitor> monitorsOfState(GVariant* state) {
  std::vector<GnomeMonitor> result;
  if (!state || !g_variant_is_of_type(state, G_VARIANT_TYPE(kStateType))) return result;
  Variant monitors(g_variant_get_child_value(state, 1));
  Variant logical(g_variant_get_child_value(state, 2));
  Variant properties(g_variant_get_child_value(state, 3));
  guint32 layoutMode = kLogicalLayout;
  g_variant_lookup(properties.get(), "layout-mode", "u", &layoutMode);
  auto modes = currentModes(monitors.get());

  GVariantIter iter;
  g_variant_iter_init(&iter, logical.get());
  while (GVariant* entry = g_variant_iter_next_value(&iter)) {
    Variant owned(entry);
    gint32 x = 0, y = 0;
    double scale = 1;
    guint32 transform = 0;
    gboolean primary = FALSE;
    g_variant_get_child(entry, 0, "i", &x);
    g_variant_get_child(entry, 1, "i", &y);
    g_variant_get_child(entry, 2, "d", &scale);
    g_variant_get_child(entry, 3, "u", &transform);
    g_variant_get_child(entry, 4, "b", &primary);
    Variant members(g_variant_get_child_value(entry, 5));
    if (g_variant_n_children(members.get()) == 0) continue;
    const char* connector = "";
    g_variant_get_child(members.get(), 0, "(&ssss)", &connector, nullptr, nullptr, nullptr);
    auto mode = modes.find(connector);
    if (mode == modes.end()) continue;  // no current mode: off
    double width = mode->second.width, height = mode->second.height;
    if (transform % 2 == 1) std::swap(width, height);  // 90 or 270 degrees, flipped or not
    double pixelsPerPoint = 1;
    if (layoutMode == kLogicalLayout && scale > 0) {
      width = std::round(width / scale);
      height = std::round(height / scale);
      pixelsPerPoint = scale;
    }
    GnomeMonitor monitor;
    monitor.id = displayIdOfConnector(connector);
    monitor.connector = connector;
    monitor.bounds = Rect{static_cast<double>(x), static_cast<double>(y), width, height};
    monitor.scale = scale;
    monitor.pixelsPerPoint = pixelsPerPoint;
    monitor.main = primary;
    result.push_back(std::move(monitor));
  }
  if (result.empty()) return result;
  auto main = std::find_if(result.begin(), result.end(), [](const GnomeMonitor& m) { return m.main; });
  if (main == result.end()) main = result.begin();
  for (auto& m : result) m.main = false;
  main->main = true;
  std::rotate(result.begin(), main, main + 1);
  return result;
}

std::vector<GnomeMonitor> readGnomeMonitors(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                                "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr,
                                                G_VARIANT_TYPE(kStateType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kCallTimeoutMs, nullptr, nullptr);
  Variant owned(reply);
  return monitorsOfState(reply);
}

}  // namespace handrel::linux_desktop
