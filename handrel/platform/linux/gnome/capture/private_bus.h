#pragma once
// A connection of its own to the session bus: what is made over it (a
// screen-cast session) ends with it, and its closing does not end the
// process (the process-wide connection of g_bus_get does).

#include <gio/gio.h>

#include <string>

namespace handrel::linux_desktop {

// A new connection (the caller owns the reference), or null with `error`
// set when the session bus cannot be reached.
GDBusConnection* openPrivateSessionBus(std::string& error);

}  // namespace handrel::linux_desktop
