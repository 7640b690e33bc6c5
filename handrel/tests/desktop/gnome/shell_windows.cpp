/*
 * Asks the shell extension over D-Bus and turns its replies into plain values for the tests.
 * Requests go through callShell, which blocks until an answer or a failure; without a reply the
 * callers fall back to an empty list, 0 or false. waitForShellWindow sits on top of shellWindows
 * and fetches the list anew for each look.
 */
#include "shell_windows.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "wait_until.h"

namespace handrel::testing {
namespace {

// Returns a reply the caller must unref, or null when there is no session bus, the call fails or
// takes over 5000 ms, or the reply's type differs from replyType. That check lets callers unpack
// with the matching format string.
GVariant* callShell(const char* method, GVariant* parameters, const char* replyType) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.handrel.Shell", "/org/handrel/Shell", "org.handrel.Shell1",
                                                method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                                5000, nullptr, nullptr);
  g_object_unref(bus);
  return reply;
}

Rect rectOf(const nlohmann::json& box) {
  if (!box.is_array() || box.size() != 4) return {};
  return Rect{box[0].get<double>(), box[1].get<double>(), box[2].get<double>(), box[3].get<double>()};
}

}  // namespace

std::vector<linux_desktop::CastWindow> shellWindows() {
  std::vector<linux_desktop::CastWindow> windows;
  GVariant* reply = callShell("GetWindows", nullptr, "(s)");
  if (!reply) return windows;
  const char* text = nullptr;
  // "&s" borrows the string from the reply, so parsing has to finish before the unref below.
  g_variant_get(reply, "(&s)", &text);
  // With exceptions off, malformed text gives a discarded value, which is no array and so ends as
  // an empty list.
  const auto list = nlohmann::json::parse(text, nullptr, false);
  g_variant_unref(reply);
  if (!list.is_array()) return windows;
  for (const auto& w : list) {
    linux_desktop::CastWindow window;
    window.id = w.value("id", uint64_t{0});
    window.pid = w.value("pid", 0);
    window.frame = rectOf(w.value("frame", nlohmann::json()));
    window.buffer = rectOf(w.value("buffer", nlohmann::json()));
    window.shown = w.value("shown", false);
    windows.push_back(window);
  }
  return windows;
}

std::optional<linux_desktop::CastWindow> waitForShellWindow(pid_t pid, double seconds) {
  std::optional<linux_desktop::CastWindow> found;
  waitUntil(
      [&] {
        for (const auto& window : shellWindows())
          if (window.pid == pid && window.shown && window.frame.width > 0) {
            found = window;
            return true;
          }
        return false;
      },
      seconds);
  return found;
}

double shellTopBarHeight() {
  GVariant* reply = callShell("GetTopBar", nullptr, "(i)");
  if (!reply) return 0;
  gint32 height = 0;
  g_variant_get(reply, "(i)", &height);
  g_variant_unref(reply);
  return height;
}

bool moveResizeShellWindow(uint64_t id, const Rect& frame) {
  // The method takes 32-bit integers, so fractions are rounded: 100.6 goes out as 101.
  auto whole = [](double v) { return static_cast<gint32>(std::lround(v)); };
  GVariant* reply = callShell("MoveResizeWindow",
                              g_variant_new("(tbiibii)", static_cast<guint64>(id), TRUE, whole(frame.x), whole(frame.y),
                                            TRUE, whole(frame.width), whole(frame.height)),
                              "(b)");
  if (!reply) return false;
  gboolean found = FALSE;
  g_variant_get(reply, "(b)", &found);
  g_variant_unref(reply);
  return found;
}

}  // namespace handrel::testing
