/*
 * Turns the extension's window list from JSON text into ShellWindow values, in the order received.
 * The text as a whole must be an array, but one bad entry costs only itself and one bad optional
 * field only that field. The helpers check a value's kind before reading it, so fields of an
 * unexpected kind become defaults.
 */
#include "platform/linux/gnome/shell/shell_window.h"

#include "platform/json.h"

namespace handrel::linux_desktop {
namespace {

// The fallback also stands in for null and for a value of the wrong kind, such as a string where a
// number is expected.
template <typename T>
T valueOr(const Json& object, const char* key, T fallback) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    return it->is_boolean() ? it->template get<bool>() : fallback;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->template get<std::string>() : fallback;
  } else {
    return it->is_number() ? it->template get<T>() : fallback;
  }
}

// Anything but exactly four numbers gives a default Rect, never a partly filled one.
Rect rectOf(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() != 4) return Rect{};
  for (const auto& v : *it)
    if (!v.is_number()) return Rect{};
  return Rect{(*it)[0].get<double>(), (*it)[1].get<double>(), (*it)[2].get<double>(), (*it)[3].get<double>()};
}

}  // namespace

std::optional<std::vector<ShellWindow>> parseShellWindows(const std::string& json) {
  // Without exceptions, malformed text parses to a discarded value, which is no array and so ends
  // in nullopt.
  Json list = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  std::vector<ShellWindow> windows;
  for (const auto& entry : list) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    // A negative, fractional, textual or zero id drops the entry.
    if (id == entry.end() || !id->is_number_unsigned() || id->get<uint64_t>() == 0) continue;
    ShellWindow w;
    w.id = id->get<uint64_t>();
    if (int64_t pid = valueOr<int64_t>(entry, "pid", 0); pid > 0) w.pid = static_cast<int32_t>(pid);
    w.title = valueOr<std::string>(entry, "title", "");
    w.type = static_cast<MetaWindowType>(valueOr<int>(entry, "type", 0));
    w.above = valueOr(entry, "above", false);
    w.frame = rectOf(entry, "frame");
    w.buffer = rectOf(entry, "buffer");
    w.x11 = valueOr<std::string>(entry, "client", "") == "x11";
    if (int64_t xid = valueOr<int64_t>(entry, "xid", 0); xid > 0) w.xid = static_cast<uint32_t>(xid);
    w.desktopId = valueOr<std::string>(entry, "app", "");
    w.applicationId = valueOr<std::string>(entry, "gtkAppId", "");
    w.wmClass = valueOr<std::string>(entry, "wmClass", "");
    w.wmInstance = valueOr<std::string>(entry, "wmInstance", "");
    w.focused = valueOr(entry, "focus", false);
    w.minimized = valueOr(entry, "minimized", false);
    w.shown = valueOr(entry, "shown", false);
    w.skipTaskbar = valueOr(entry, "skipTaskbar", false);
    windows.push_back(std::move(w));
  }
  return windows;
}

}  // namespace handrel::linux_desktop
