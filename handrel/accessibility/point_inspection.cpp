/*
 * Hit-tests a screen point, then climbs the parent links from the element found. One loop serves
 * two purposes: it describes the nearest elements and looks for a menu bar above them.
 */
#include "accessibility/point_inspection.h"

#include "common/attributes.h"

namespace handrel {
namespace {

constexpr int kClimbLimit = 8;
// Smaller than the climb limit: steps 5 to 8 add no entries and serve only to find a menu bar.
constexpr size_t kChainLimit = 4;

}  // namespace

Json axAt(Context& context, Point point) {
  auto& ax = context.platform.accessibility;
  auto hit = ax.elementAtPosition(ax.systemWideElement(), static_cast<float>(point.x), static_cast<float>(point.y));
  if (!hit.ok() || !hit.value) return Json::object();

  Json reply = {{"pid", ax::ownerPid(ax, hit.value)}};
  Json chain = Json::array();
  std::optional<int64_t> menuIndex;
  platform::ElementRef previous, current = hit.value;
  for (int step = 0; step < kClimbLimit && current; ++step) {
    std::string role = ax::str(ax, current, ax::attribute::Role);
    if (chain.size() < kChainLimit)
      chain.push_back({{"role", role},
                       {"subrole", ax::str(ax, current, ax::attribute::Subrole)},
                       {"title", ax::str(ax, current, ax::attribute::Title)},
                       {"desc", ax::str(ax, current, ax::attribute::Description)}});
    // `previous` is the child the climb came from. If it equals the third child of the menu bar,
    // menu_index is 2. A hit on the bar itself has no previous element and gets no index.
    if (role == ax::role::MenuBar && previous) {
      auto items = ax::elementListAttr(ax, current, ax::attribute::Children).value_or(platform::ElementList{});
      for (size_t k = 0; k < items.size(); ++k)
        if (ax.equal(items[k], previous)) {
          menuIndex = static_cast<int64_t>(k);
          break;
        }
    }
    previous = current;
    current = ax::elementAttr(ax, current, ax::attribute::Parent);
  }
  reply["chain"] = std::move(chain);
  if (menuIndex) reply["menu_index"] = *menuIndex;
  return reply;
}

}  // namespace handrel
