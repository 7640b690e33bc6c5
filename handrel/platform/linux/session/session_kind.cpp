#include "platform/linux/session/session_kind.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace handrel::linux_desktop {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Whether the colon-separated desktop list names `desktop` (any case).
bool listsDesktop(const std::string& list, const std::string& desktop) {
  std::istringstream entries(list);
  for (std::string entry; std::getline(entries, entry, ':');) {
    if (lowercase(entry) == desktop) return true;
  }
  return false;
}

bool sessionBusNameOwned(const std::string& name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  bool owned = false;
  if (reply) {
    gboolean value = FALSE;
    g_variant_get(reply, "(b)", &value);
    owned = value;
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_object_unref(bus);
  return owned;
}

}  // namespace

SessionEnvironment processSessionEnvironment() {
  SessionEnvironment environment;
  environment.override = variable("HANDREL_SESSION");
  environment.waylandDisplay = variable("WAYLAND_DISPLAY");
  environment.display = variable("DISPLAY");
  environment.sessionType = variable("XDG_SESSION_TYPE");
  environment.currentDesktop = variable("XDG_CURRENT_DESKTOP");
  environment.busNameOwned = sessionBusNameOwned;
  return environment;
}

SessionChoice chooseSession(const SessionEnvironment& environment) {
  const std::string forced = lowercase(environment.override);
  if (forced == "x11") return {SessionKind::X11, "HANDREL_SESSION=x11"};
  if (forced == "gnome") return {SessionKind::Gnome, "HANDREL_SESSION=gnome"};
  if (forced == "kde") return {SessionKind::Kde, "HANDREL_SESSION=kde"};
  std::string note;
  if (!forced.empty()) note = "HANDREL_SESSION=" + environment.override + " is not x11, gnome or kde; ignored. ";

  const bool wayland = !environment.waylandDisplay.empty() || lowercase(environment.sessionType) == "wayland";
  if (wayland) {
    if (listsDesktop(environment.currentDesktop, "gnome")) return {SessionKind::Gnome, note};
    if (listsDesktop(environment.currentDesktop, "kde")) return {SessionKind::Kde, note};
    const auto owned = [&](const char* name) { return environment.busNameOwned && environment.busNameOwned(name); };
    if (owned("org.gnome.Shell")) return {SessionKind::Gnome, note};
    if (owned("org.kde.KWin")) return {SessionKind::Kde, note};
    if (!environment.display.empty()) {
      return {SessionKind::X11, note + "a Wayland compositor other than GNOME's or KDE's: only X11 applications "
                                       "(through Xwayland on " + environment.display + ") are reached"};
    }
    return {SessionKind::None, note + "a Wayland compositor other than GNOME's or KDE's, and no Xwayland (DISPLAY)"};
  }
  if (!environment.display.empty()) return {SessionKind::X11, note};
  return {SessionKind::None, note + "no display server: neither WAYLAND_DISPLAY nor DISPLAY is set"};
}

}  // namespace handrel::linux_desktop
