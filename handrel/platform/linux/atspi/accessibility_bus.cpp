/*
 * Finds the accessibility bus through the session bus, opens a connection to it on first need, and
 * chooses for an application either a direct peer connection or the bus. The methods hold the
 * mutex while they get the bus connection, release it for the calls to applications and to the
 * bus, and take it again to record what was learned. The maps of process ids, peers and
 * applications without a peer are that memory, so later lookups are answered without a call.
 * Finding the application of a process builds on the other lookups: it lists the names, then
 * compares the process id of each.
 */
#include "platform/linux/atspi/accessibility_bus.h"

namespace handrel::linux_desktop {
namespace {

// Lives on the stack of openConnection, which does not return before done is set, so the callback
// never writes to a dead object.
struct Opening {
  GDBusConnection* connection = nullptr;
  bool done = false;
};

// Runs when the attempt ends in success, failure or cancellation. The finish call returns null on
// an error, and done is set either way, since the waiting loop has no other exit.
void onOpened(GObject*, GAsyncResult* result, gpointer data) {
  auto* opening = static_cast<Opening*>(data);
  opening->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
  opening->done = true;
}

// Cancelling does not end the wait itself: it makes the pending open finish with an error, which
// runs onOpened. Removing the source makes the deadline fire once.
gboolean onDeadline(gpointer cancellable) {
  g_cancellable_cancel(G_CANCELLABLE(cancellable));
  return G_SOURCE_REMOVE;
}

// Opens a connection to an address, giving up after timeoutMs: a hung peer
// accepts the socket but never finishes the handshake.
Connection openConnection(const std::string& address, GDBusConnectionFlags flags, int timeoutMs) {
  // GIO delivers the result to the context that is the thread's default when the operation starts.
  // A private one, pushed before the call, brings the callback to the loop below without a running
  // main loop and without dispatching unrelated sources.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  Opening opening;
  g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, cancellable, onOpened, &opening);
  GSource* deadline = g_timeout_source_new(static_cast<guint>(timeoutMs));
  g_source_set_callback(deadline, onDeadline, cancellable, nullptr);
  g_source_attach(deadline, context);
  while (!opening.done) g_main_context_iteration(context, TRUE);
  // The source holds the cancellable as a bare pointer, so it must be destroyed before the
  // cancellable is released.
  g_source_destroy(deadline);
  g_source_unref(deadline);
  g_object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return Connection(opening.connection);
}

// Gives "" for a missing value and for one of another type, because g_variant_get_string may be
// used on string types alone.
std::string stringChild(const Reply& reply) {
  Variant value = firstChild(reply);
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return "";
  return g_variant_get_string(value.get(), nullptr);
}

Reply sessionCall(const char* interface, const char* method, GVariant* parameters, int timeoutMs) {
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!session) return callSync(nullptr, Call{"", "/", interface, method, parameters}, timeoutMs);
  Reply reply = callSync(session, Call{"org.a11y.Bus", "/org/a11y/bus", interface, method, parameters}, timeoutMs);
  g_object_unref(session);
  return reply;
}

}  // namespace

AccessibilityBus::~AccessibilityBus() = default;

// The caller must hold mutex_. The pointer returned is borrowed from bus_. A closed connection is
// replaced here, and the address lookup and the handshake are each given timeoutMs, so a reconnect
// can take about twice that.
GDBusConnection* AccessibilityBus::busLocked(int timeoutMs) {
  if (bus_ && !g_dbus_connection_is_closed(bus_.get())) return bus_.get();
  bus_.reset();
  std::string address = stringChild(sessionCall("org.a11y.Bus", "GetAddress", nullptr, timeoutMs));
  if (address.empty()) return nullptr;
  // The message bus flag makes GDBus say Hello and get a unique name. Peer connections in route go
  // without it, as there is no bus daemon at the other end.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  bus_ = openConnection(address, flags, timeoutMs);
  return bus_.get();
}

bool AccessibilityBus::reachableAndEnabled(int timeoutMs) {
  {
    std::lock_guard lock(mutex_);
    if (!busLocked(timeoutMs)) return false;
  }
  Variant enabled = firstChild(sessionCall("org.freedesktop.DBus.Properties", "Get",
                                           g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), timeoutMs));
  return enabled && g_variant_is_of_type(enabled.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(enabled.get());
}

std::vector<std::string> AccessibilityBus::applications(int timeoutMs) {
  GDBusConnection* bus;
  {
    std::lock_guard lock(mutex_);
    bus = busLocked(timeoutMs);
  }
  std::vector<std::string> names;
  Variant children = firstChild(callSync(
      bus, Call{"org.a11y.atspi.Registry", kRootPath, "org.a11y.atspi.Accessible", "GetChildren", nullptr}, timeoutMs));
  if (!children || !g_variant_is_of_type(children.get(), G_VARIANT_TYPE("a(so)"))) return names;
  GVariantIter iter;
  g_variant_iter_init(&iter, children.get());
  // The "&" in the format lends pointers into children, so nothing is freed here and emplace_back
  // makes the copy.
  const char* name;
  const char* path;
  while (g_variant_iter_next(&iter, "(&s&o)", &name, &path)) names.emplace_back(name);
  return names;
}

// Answers from the cache where it can. A failed lookup is not stored, so the next call asks again.
std::optional<int32_t> AccessibilityBus::pidOf(const std::string& busName, int timeoutMs) {
  GDBusConnection* bus;
  {
    std::lock_guard lock(mutex_);
    if (auto it = pids_.find(busName); it != pids_.end()) return it->second;
    bus = busLocked(timeoutMs);
  }
  Variant pid = firstChild(callSync(bus,
                                    Call{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str())},
                                    timeoutMs));
  if (!pid || !g_variant_is_of_type(pid.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  auto value = static_cast<int32_t>(g_variant_get_uint32(pid.get()));
  std::lock_guard lock(mutex_);
  pids_[busName] = value;  // a unique bus name never changes hands
  return value;
}

// The first match in registry order wins. The first search may cost a round trip for each name;
// later ones find the ids cached.
std::string AccessibilityBus::applicationOf(int32_t pid, int timeoutMs) {
  if (pid <= 0) return "";
  for (const auto& name : applications(timeoutMs))
    if (pidOf(name, timeoutMs) == pid) return name;
  return "";
}

namespace {
// Adds a reference for the new Connection to own, so a Route stays usable after its entry leaves
// peers_.
Connection shared(GDBusConnection* connection) {
  return Connection(connection ? static_cast<GDBusConnection*>(g_object_ref(connection)) : nullptr);
}
}  // namespace

Route AccessibilityBus::route(const std::string& busName, int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (auto it = peers_.find(busName); it != peers_.end()) {
    if (!g_dbus_connection_is_closed(it->second.get())) return Route{shared(it->second.get()), ""};
    peers_.erase(it);
    noPeer_[busName] = true;  // its peer went away: the application has gone or restarted its bridge
  }
  Connection bus = shared(busLocked(timeoutMs));
  if (!bus || noPeer_.count(busName)) return Route{std::move(bus), busName};
  // The call and the handshake can take the full timeout each, so other threads are let in
  // meanwhile.
  lock.unlock();
  Reply reply = callSync(bus.get(),
                         Call{busName, kRootPath, "org.a11y.atspi.Application", "GetApplicationBusAddress", nullptr},
                         timeoutMs);
  std::string address = stringChild(reply);
  Connection peer;
  if (!address.empty()) peer = openConnection(address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, timeoutMs);
  lock.lock();
  // An application that gave no address, or one that could not be opened, is marked and later
  // routes go straight to the bus.
  if (!peer) {
    // An application too slow to answer may offer a peer next time.
    if (reply.error != platform::AxError::CannotComplete) noPeer_[busName] = true;
    return Route{std::move(bus), busName};
  }
  // If another thread stored a peer for this name while the lock was released, emplace keeps that
  // one, and the route uses it.
  auto [it, inserted] = peers_.emplace(busName, std::move(peer));
  return Route{shared(it->second.get()), ""};
}

}  // namespace handrel::linux_desktop
