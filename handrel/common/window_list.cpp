/*
 * Turns the window server's raw list into uniform JSON records, tolerating missing or ill-typed
 * fields. The small readers at the top fetch one dictionary entry each and supply the default.
 * When accessibility titles are requested, windows without a title go through a cache that joins
 * the two sources on process id and window number. The integer conversion below guards that join,
 * so a number that does not fit never reaches an accessibility lookup.
 */
#include "common/window_list.h"

#include <limits>
#include <map>
#include <optional>

#include "common/attributes.h"

namespace handrel {
namespace {

// Window-list options: on-screen only, desktop elements excluded (17).
constexpr uint32_t kListOptions =
    platform::window_list_option::OnScreenOnly | platform::window_list_option::ExcludeDesktopElements;
constexpr uint32_t kNullWindow = 0;

// Returns a pointer into `dictionary`, so it stays valid only while that object lives unchanged;
// null covers both a missing key and a value that is not a number.
const Json* numberAt(const Json& dictionary, const char* key) {
  auto it = dictionary.find(key);
  return it != dictionary.end() && it->is_number() ? &*it : nullptr;
}

Json numberOr(const Json& dictionary, const char* key, Json fallback) {
  const Json* value = numberAt(dictionary, key);
  return value ? *value : fallback;
}

std::string stringOr(const Json& dictionary, const char* key) {
  auto it = dictionary.find(key);
  return it != dictionary.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Both limits are compared in 64 bits before the cast, so nothing wraps: 3.7 becomes 3, while -1
// or 4294967296 asked for as uint32_t gives an absent value.
template <typename Int>
std::optional<Int> narrowed(const Json* number) {
  auto whole = number ? integerValue(*number) : std::nullopt;
  if (!whole || *whole < std::numeric_limits<Int>::min() || *whole > std::numeric_limits<Int>::max())
    return std::nullopt;
  return static_cast<Int>(*whole);
}

// Accessibility titles by window number, per application, read lazily and
// kept for one window list.
class TitleCache {
 public:
  explicit TitleCache(Context& context) : context_(context) {}

  std::string title(int32_t pid, uint32_t windowNumber) {
    auto entry = byPid_.find(pid);
    // The result is stored even when it is an empty map, so an application whose windows cannot be
    // read is not asked again for its next untitled window.
    if (entry == byPid_.end()) entry = byPid_.emplace(pid, read(pid)).first;
    auto title = entry->second.find(windowNumber);
    return title != entry->second.end() ? title->second : std::string();
  }

 private:
  std::map<uint32_t, std::string> read(int32_t pid) {
    std::map<uint32_t, std::string> titles;
    auto& ax = context_.platform.accessibility;
    for (const auto& window : appWindows(context_, pid)) {
      auto number = ax.windowNumber(window);
      // Windows without a readable number are skipped, since nothing could match them to a
      // window-server record.
      if (number.ok()) titles[number.value] = ax::str(ax, window, ax::attribute::Title);
    }
    return titles;
  }

  Context& context_;
  std::map<int32_t, std::map<uint32_t, std::string>> byPid_;
};

}  // namespace

std::optional<int64_t> integerValue(const Json& value) {
  // Tested first because an unsigned value also counts as an integer in this JSON library, and
  // reading one above the int64_t maximum as signed would change its value.
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (!value.is_number_float()) return std::nullopt;
  double v = value.get<double>();
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too. The
  // bounds lie just inside ±2^63 (about 9.22e18), which keeps the cast below defined.
  if (!(v > -9.2e18 && v < 9.2e18)) return std::nullopt;
  return static_cast<int64_t>(v);  // truncated toward zero
}

platform::ElementList appWindows(Context& context, int32_t pid) {
  auto& ax = context.platform.accessibility;
  return ax::elementListAttr(ax, ax.applicationElement(pid), ax::attribute::Windows).value_or(platform::ElementList{});
}

Json windowList(Context& context, bool axTitles) {
  namespace key = platform::window_info;
  Json records = Json::array();
  auto list = context.platform.windowServer.windowInfoList(kListOptions, kNullWindow);
  if (!list || !list->is_array()) return records;
  // The whole list is checked before any record is built, so one malformed entry gives an empty
  // result, not a partial one.
  for (const auto& info : *list)
    if (!info.is_object()) return records;  // not a list of dictionaries

  TitleCache titles(context);
  for (const auto& info : *list) {
    auto bounds = info.find(key::Bounds);
    if (bounds == info.end() || !bounds->is_object()) continue;
    std::string title = stringOr(info, key::Name);
    const Json* layer = numberAt(info, key::Layer);
    // A missing layer counts as 0 here, matching the default written into the record.
    if (axTitles && title.empty() && (!layer || *layer == 0)) {
      const Json* pid = numberAt(info, key::OwnerPid);
      const Json* number = numberAt(info, key::Number);
      auto ownerPid = narrowed<int32_t>(pid);
      auto windowNumber = narrowed<uint32_t>(number);
      if (ownerPid && windowNumber) title = titles.title(*ownerPid, *windowNumber);
    }
    // The id and pid are the server's own numbers, not the narrowed ones used for the title
    // lookup, so a record is kept even when its numbers do not fit.
    records.push_back(Json{{"id", numberOr(info, key::Number, 0)},
                           {"pid", numberOr(info, key::OwnerPid, 0)},
                           {"owner", stringOr(info, key::OwnerName)},
                           {"title", std::move(title)},
                           {"layer", numberOr(info, key::Layer, 0)},
                           {"alpha", numberOr(info, key::Alpha, 1)},
                           {"box", Json::array({numberOr(*bounds, key::bounds::X, 0),
                                                numberOr(*bounds, key::bounds::Y, 0),
                                                numberOr(*bounds, key::bounds::Width, 0),
                                                numberOr(*bounds, key::bounds::Height, 0)})}});
  }
  return records;
}

}  // namespace handrel
