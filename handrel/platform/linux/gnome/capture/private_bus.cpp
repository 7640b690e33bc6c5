/*
 * Opens a session-bus connection in two blocking steps: look up the bus address, then connect and
 * authenticate. GIO's errors are turned into text for the caller and freed.
 */
#include "platform/linux/gnome/capture/private_bus.h"

namespace handrel::linux_desktop {

GDBusConnection* openPrivateSessionBus(std::string& error) {
  GError* gerror = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
  if (!address) {
    error = std::string("no session bus: ") + gerror->message;
    g_clear_error(&gerror);
    return nullptr;
  }
  // MESSAGE_BUS_CONNECTION makes GIO send the Hello call, without which the bus gives no unique
  // name.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &gerror);
  g_free(address);
  if (!connection) {
    error = std::string("cannot connect to the session bus: ") + gerror->message;
    g_clear_error(&gerror);
  }
  return connection;
}

}  // namespace handrel::linux_desktop
