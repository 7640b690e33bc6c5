#include "platform/linux/gnome/shell/shell_client.h"

#include <cmath>

namespace handrel::linux_desktop {
namespace {

constexpr const char* kBusName = "org.handrel.Shell";
constexpr const char* kObjectPath = "/org/handrel/Shell";
constexpr const char* kInterface = "org.handrel.Shell1";
// GNOME Shell answers from its compositor's loop: tens of milliseconds on
// a busy machine, seconds only while it starts.
constexpr int kCallTimeoutMs = 5000;

ShellClient::Focus focusOf(GVariant* tuple) {
  guint64 window = 0;
  gint32 pid = 0;
  const char* desktopId = "";
  g_variant_get(tuple, "(ti&s)", &window, &pid, &desktopId);
  return ShellClient::Focus{window, pid, desktopId};
}

struct FocusSubscription {
  std::function<void(const ShellClient::Focus&)> handler;
};

void onFocusChanged(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                    gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tis)"))) return;
  static_cast<FocusSubscription*>(data)->handler(focusOf(parameters));
}

}  // namespace

std::unique_ptr<ShellClient> ShellClient::connect(std::string& error) {
  GError* failure = nullptr;
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  GDBusConnection* connection = nullptr;
  if (address) {
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    connection = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &failure);
    g_free(address);
  }
  if (!connection) {
    error = std::string("no session bus: ") + (failure ? failure->message : "unknown reason");
    if (failure) g_error_free(failure);
    return nullptr;
  }
  // The connection ending must not end this process.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return std::make_unique<ShellClient>(Connection(connection));
}

ShellClient::~ShellClient() = default;

Variant ShellClient::call(const char* interface, const char* method, GVariant* parameters, const char* replyType,
                          std::string* why) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection_.get(), kBusName, kObjectPath, interface, method,
                                                parameters, G_VARIANT_TYPE(replyType),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (error) {
    if (why) *why = error->message;
    g_error_free(error);
  }
  return Variant(reply);
}

Variant ShellClient::call(const char* method, GVariant* parameters, const char* replyType) {
  return call(kInterface, method, parameters, replyType, nullptr);
}

std::variant<uint32_t, std::string> ShellClient::probe() {
  std::string why;
  Variant version = call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kInterface, "Version"),
                         "(v)", &why);
  if (!version) return why;
  GVariant* boxed = nullptr;
  g_variant_get(version.get(), "(v)", &boxed);
  Variant value(boxed);
  if (!g_variant_is_of_type(boxed, G_VARIANT_TYPE_UINT32)) return std::string("its Version is not a number");
  // Reading a property passes no caller check; a method call does.
  if (!call(kInterface, "GetFocus", nullptr, "(tis)", &why)) return why;
  return g_variant_get_uint32(boxed);
}

std::optional<std::vector<ShellWindow>> ShellClient::windows() {
  Variant reply = call("GetWindows", nullptr, "(s)");
  if (!reply) return std::nullopt;
  const char* json = "";
  g_variant_get(reply.get(), "(&s)", &json);
  return parseShellWindows(json);
}

std::optional<ShellClient::Hit> ShellClient::windowAt(Point topLeft, uint64_t below) {
  Variant reply = call("WindowAt",
                       g_variant_new("(iit)", static_cast<gint32>(std::floor(topLeft.x)),
                                     static_cast<gint32>(std::floor(topLeft.y)), static_cast<guint64>(below)),
                       "(ti(iiii))");
  if (!reply) return std::nullopt;
  guint64 id = 0;
  gint32 pid = 0, x = 0, y = 0, width = 0, height = 0;
  g_variant_get(reply.get(), "(ti(iiii))", &id, &pid, &x, &y, &width, &height);
  Hit hit;
  hit.id = id;
  if (pid > 0) hit.pid = pid;
  hit.frame = Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                   static_cast<double>(height)};
  return hit;
}

bool ShellClient::activateWindow(uint64_t id) {
  Variant reply = call("ActivateWindow", g_variant_new("(t)", static_cast<guint64>(id)), "(b)");
  gboolean found = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &found);
  return found;
}

bool ShellClient::unminimizeWindow(uint64_t id) {
  Variant reply = call("UnminimizeWindow", g_variant_new("(t)", static_cast<guint64>(id)), "(b)");
  gboolean found = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &found);
  return found;
}

bool ShellClient::moveResizeWindow(uint64_t id, std::optional<Point> topLeft, std::optional<Size> size) {
  Point p = topLeft.value_or(Point{});
  Size s = size.value_or(Size{});
  Variant reply = call("MoveResizeWindow",
                       g_variant_new("(tbiibii)", static_cast<guint64>(id), topLeft.has_value(),
                                     static_cast<gint32>(std::lround(p.x)), static_cast<gint32>(std::lround(p.y)),
                                     size.has_value(), static_cast<gint32>(std::lround(s.width)),
                                     static_cast<gint32>(std::lround(s.height))),
                       "(b)");
  gboolean found = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &found);
  return found;
}

std::optional<ShellClient::Focus> ShellClient::focus() {
  Variant reply = call("GetFocus", nullptr, "(tis)");
  if (!reply) return std::nullopt;
  return focusOf(reply.get());
}

std::optional<double> ShellClient::topBarHeight() {
  Variant reply = call("GetTopBar", nullptr, "(i)");
  if (!reply) return std::nullopt;
  gint32 height = 0;
  g_variant_get(reply.get(), "(i)", &height);
  return static_cast<double>(height);
}

std::optional<Point> ShellClient::pointer() {
  Variant reply = call("GetPointer", nullptr, "(ii)");
  if (!reply) return std::nullopt;
  gint32 x = 0, y = 0;
  g_variant_get(reply.get(), "(ii)", &x, &y);
  return Point{static_cast<double>(x), static_cast<double>(y)};
}

unsigned ShellClient::subscribeFocus(GMainContext* context, std::function<void(const Focus&)> handler) {
  auto* subscription = new FocusSubscription{std::move(handler)};
  // By the owner's unique name: GDBus learns the owner of a well-known name
  // only some time after subscribing, and drops what comes before. The
  // extension keeps its name on the shell's one connection, which lives as
  // long as the session.
  std::string sender = kBusName;
  GVariant* owner = g_dbus_connection_call_sync(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kBusName),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                nullptr, nullptr);
  if (owner) {
    const char* unique = nullptr;
    g_variant_get(owner, "(&s)", &unique);
    sender = unique;
    g_variant_unref(owner);
  }
  g_main_context_push_thread_default(context);
  unsigned id = g_dbus_connection_signal_subscribe(
      connection_.get(), sender.c_str(), kInterface, "FocusChanged", kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      onFocusChanged, subscription, [](gpointer data) { delete static_cast<FocusSubscription*>(data); });
  g_main_context_pop_thread_default(context);
  return id;
}

void ShellClient::unsubscribe(unsigned subscription, GMainContext* context) {
  g_dbus_connection_signal_unsubscribe(connection_.get(), subscription);
  // GDBus frees the handler from the subscription's context: dispatch that
  // now unless a loop of another thread runs it.
  if (!g_main_context_acquire(context)) return;
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_release(context);
}

}  // namespace handrel::linux_desktop
