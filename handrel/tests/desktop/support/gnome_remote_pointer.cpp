#include "gnome_remote_pointer.h"

#include <chrono>
#include <thread>

namespace handrel::testing {
namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";
constexpr int kButtonLeft = 0x110;  // BTN_LEFT

std::string firstString(GVariant* reply) {
  std::string text;
  if (reply && g_variant_n_children(reply) > 0) {
    GVariant* child = g_variant_get_child_value(reply, 0);
    if (g_variant_is_of_type(child, G_VARIANT_TYPE_OBJECT_PATH) || g_variant_is_of_type(child, G_VARIANT_TYPE_STRING))
      text = g_variant_get_string(child, nullptr);
    else if (g_variant_is_of_type(child, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(child);
      if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) text = g_variant_get_string(inner, nullptr);
      g_variant_unref(inner);
    }
    g_variant_unref(child);
  }
  if (reply) g_variant_unref(reply);
  return text;
}

}  // namespace

bool GnomeRemotePointer::call(const std::string& path, const char* interface, const char* method,
                              GVariant* parameters, GVariant** reply) {
  const char* destination = std::string(interface).rfind(kScreenCast, 0) == 0 ? kScreenCast : kRemoteDesktop;
  GVariant* answer = g_dbus_connection_call_sync(bus_, destination, path.c_str(), interface, method, parameters,
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) *reply = answer;
  else if (answer) g_variant_unref(answer);
  return answer != nullptr;
}

GnomeRemotePointer::GnomeRemotePointer() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) return;
  GVariant* reply = nullptr;
  if (!call("/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession", nullptr, &reply)) return;
  session_ = firstString(reply);
  std::string remoteSessionInterface = std::string(kRemoteDesktop) + ".Session";
  if (!call(session_, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", remoteSessionInterface.c_str(), "SessionId"), &reply))
    return;
  std::string id = firstString(reply);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "remote-desktop-session-id", g_variant_new_string(id.c_str()));
  if (!call("/org/gnome/Mutter/ScreenCast", kScreenCast, "CreateSession", g_variant_new("(a{sv})", &options), &reply))
    return;
  std::string cast = firstString(reply);
  GVariantBuilder none;
  g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
  std::string castSessionInterface = std::string(kScreenCast) + ".Session";
  if (!call(cast, castSessionInterface.c_str(), "RecordMonitor", g_variant_new("(sa{sv})", "", &none), &reply)) return;
  stream_ = firstString(reply);
  started_ = call(session_, remoteSessionInterface.c_str(), "Start", nullptr);
}

GnomeRemotePointer::~GnomeRemotePointer() {
  if (started_) call(session_, (std::string(kRemoteDesktop) + ".Session").c_str(), "Stop", nullptr);
  if (bus_) g_object_unref(bus_);
}

bool GnomeRemotePointer::click(double x, double y) {
  using namespace std::chrono_literals;
  if (!started_) return false;
  std::string session = std::string(kRemoteDesktop) + ".Session";
  bool ok = call(session_, session.c_str(), "NotifyPointerMotionAbsolute", g_variant_new("(sdd)", stream_.c_str(), x, y));
  std::this_thread::sleep_for(80ms);
  ok = ok && call(session_, session.c_str(), "NotifyPointerButton", g_variant_new("(ib)", kButtonLeft, TRUE));
  std::this_thread::sleep_for(40ms);
  ok = ok && call(session_, session.c_str(), "NotifyPointerButton", g_variant_new("(ib)", kButtonLeft, FALSE));
  return ok;
}

}  // namespace handrel::testing
