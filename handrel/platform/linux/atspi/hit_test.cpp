// Point inspection: the window on top at a point (from the window manager),
// then Component.GetAccessibleAtPoint down to the deepest object.

#include "platform/linux/atspi/atspi_accessibility.h"

#include <cmath>
#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/object_reader.h"
#include "platform/linux/atspi/service_values.h"

namespace handrel::linux_desktop {

namespace {

constexpr int kHitHops = 64;
constexpr const char* kAccessible = kAccessibleInterface;
// How far a top-level's frame may lie inside or around the window manager's
// frame of the same window: client-side shadows (GTK 3: about 26 px), a
// title bar drawn by the compositor (about 37 px) or by the toolkit (Qt:
// 30 px).
constexpr double kDecorationMargin = 64;

// Whether a top-level's frame, placed on the screen from its surface,
// shows the window whose frame the compositor gives: one holds the other
// with no more than the margins of decorations between them.
bool placedOnWindow(const Rect& own, const Rect& managed) {
  auto holds = [](const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x - 1 && inner.y >= outer.y - 1 && inner.maxX() <= outer.maxX() + 1 &&
           inner.maxY() <= outer.maxY() + 1 && outer.width - inner.width <= kDecorationMargin &&
           outer.height - inner.height <= kDecorationMargin;
  };
  return holds(own, managed) || holds(managed, own);
}

}  // namespace

AxResult<ElementRef> AtspiAccessibility::deepestAt(const ObjectRef& top, Point global, Point offset, int timeoutMs) {
  Route route = bus_.route(top.bus, timeoutMs);
  // The toolkit answers in its own coordinates.
  Point p{global.x - offset.x, global.y - offset.y};
  ObjectRef current = top;
  // GetAccessibleAtPoint answers with a direct child only: descend until it
  // gives nothing deeper.
  for (int hop = 0; hop < kHitHops; ++hop) {
    Reply reply = ObjectReader(route, current, timeoutMs)
                      .call("org.a11y.atspi.Component", "GetAccessibleAtPoint",
                            g_variant_new("(iiu)", static_cast<gint32>(std::floor(p.x)),
                                          static_cast<gint32>(std::floor(p.y)), 0u));
    auto next = reply.ok() ? readRef(firstChild(reply).get()) : std::nullopt;
    if (!next || next->isNull() || *next == current) break;
    current = *next;
  }
  return {AxError::Success, objectElement(current, timeoutMs)};
}

AxResult<ElementRef> AtspiAccessibility::elementAtPosition(const ElementRef& root, float x, float y) {
  const AtspiElement* e = asAtspi(root);
  if (!e || e->kind == AtspiElement::Kind::Object) return {AxError::IllegalArgument, nullptr};
  int timeoutMs = timeoutOf(*e);
  Point p{x, y};
  // The applications to look in, and the frame of the window on top there.
  std::vector<std::string> buses;
  std::optional<Rect> topFrame;
  if (e->kind == AtspiElement::Kind::Application) {
    if (e->object.bus.empty()) return {AxError::InvalidUIElement, nullptr};
    buses.push_back(e->object.bus);
  } else if (auto hit = hooks_.windowAt ? hooks_.windowAt(p) : std::nullopt) {
    std::string bus = bus_.applicationOf(hit->pid, timeoutMs);
    if (bus.empty()) return {AxError::NoValue, nullptr};
    buses.push_back(bus);
    topFrame = hit->frame;
  } else {
    buses = bus_.applications(timeoutMs);
  }
  for (const auto& bus : buses) {
    // Popups (open menus, lists) lie above the frames: try them first.
    Route route = bus_.route(bus, timeoutMs);
    ObjectRef app{bus, kRootPath};
    auto tops = readRefs(firstChild(ObjectReader(route, app, timeoutMs).call(kAccessible, "GetChildren")).get());
    // Their names too where the frames must be placed on the screen.
    const size_t per = hooks_.surfaceOrigin ? 4 : 3;
    std::optional<int32_t> pid = hooks_.surfaceOrigin ? bus_.pidOf(bus, timeoutMs) : std::nullopt;
    CallBatch batch(route.connection.get());
    for (const auto& ref : tops) {
      batch.add(objectCall(ref, route.destination, kAccessible, "GetRole"));
      batch.add(objectCall(ref, route.destination, kAccessible, "GetState"));
      batch.add(objectCall(ref, route.destination, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)));
      if (per == 4) batch.add(propertyGet(ref, route.destination, kAccessible, "Name"));
    }
    auto replies = batch.run(timeoutMs);
    const ObjectRef* best = nullptr;
    Point bestOffset;
    int bestRank = -1;
    for (size_t k = 0; k < tops.size(); ++k) {
      Variant roleValue = firstChild(replies[per * k]);
      auto states = readStates(firstChild(replies[per * k + 1]).get());
      auto frame = readExtents(firstChild(replies[per * k + 2]).get());
      if (!roleValue || !states || !frame || !states->has(state::kShowing)) continue;
      Point offset;
      if (per == 4) {
        auto placed = pid ? surfaceOffset(*pid, readString(firstChild(replies[per * k + 3]).get()).value_or(""), *frame)
                          : std::nullopt;
        if (!placed) continue;  // a window that cannot be placed holds no point
        offset = *placed;
        frame->x += offset.x;
        frame->y += offset.y;
      }
      if (p.x < frame->x || p.y < frame->y || p.x >= frame->maxX() || p.y >= frame->maxY()) continue;
      uint32_t r = g_variant_get_uint32(roleValue.get());
      bool matchesTop = topFrame && (sameFrame(*frame, *topFrame) || (per == 4 && placedOnWindow(*frame, *topFrame)));
      int rank = r == role::kWindow ? 3 : matchesTop ? 2 : states->has(state::kActive) ? 1 : 0;
      if (rank > bestRank) {
        best = &tops[k];
        bestOffset = offset;
        bestRank = rank;
      }
    }
    if (best) return deepestAt(*best, p, bestOffset, timeoutMs);
  }
  return {AxError::NoValue, nullptr};
}

}  // namespace handrel::linux_desktop
