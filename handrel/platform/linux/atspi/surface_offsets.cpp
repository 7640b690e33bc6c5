// Element boxes in global coordinates on a desktop whose toolkits report
// extents relative to their window's surface (Wayland): each box is moved
// by where the compositor shows the surface of the object's top-level
// window (the surfaceOrigin hook). Nothing here runs without that hook.

#include "platform/linux/atspi/atspi_accessibility.h"

#include <cmath>

#include "platform/linux/atspi/object_reader.h"
#include "platform/linux/atspi/service_values.h"

namespace handrel::linux_desktop {
namespace {

// Bounds the climb in toplevelOf, so a parent chain that loops ends without an answer instead of
// running on.
constexpr int kParentHops = 64;
// Entries, not windows: each object passed on a climb takes one.
constexpr size_t kToplevelsKept = 4096;

// Neither a bus name nor an object path can hold a newline, so two different pairs never share a
// key.
std::string keyOf(const ObjectRef& object) { return object.bus + '\n' + object.path; }

}  // namespace

// Climbs from the object through its parents to the one whose parent is the root path, and
// remembers that answer for each object it passed. For a chain c, b, a, root the result is a, and
// c, b and a are all stored with it, so a later climb from a sibling of c stops at b.
std::optional<ObjectRef> AtspiAccessibility::toplevelOf(const Route& route, const ObjectRef& object,
                                                        int timeoutMs) {
  if (object.path == kRootPath) return std::nullopt;
  std::vector<std::string> chain;
  ObjectRef current = object;
  std::optional<std::string> top;
  for (int hop = 0; hop < kParentHops && !top; ++hop) {
    {
      // The lock covers just the lookup, so the bus read below never blocks other threads that use
      // the map.
      std::lock_guard lock(toplevelMutex_);
      auto it = toplevels_.find(keyOf(current));
      if (it != toplevels_.end()) {
        top = it->second;
        break;
      }
    }
    Facts f;
    if (ObjectReader(route, current, timeoutMs).read(kParent, f) != AxError::Success) return std::nullopt;
    chain.push_back(current.path);
    // Objects are stored and returned under the bus of the starting object, so a parent on another
    // bus cannot continue this chain.
    if (f.parent.isNull() || f.parent.bus != object.bus) return std::nullopt;  // detached
    if (f.parent.path == kRootPath) top = current.path;
    current = f.parent;
  }
  // The hop limit ran out; nothing is stored, and a later call climbs again.
  if (!top) return std::nullopt;
  std::lock_guard lock(toplevelMutex_);
  // Emptied as a whole before inserting, which keeps the map within its limit; what is lost is
  // read again on demand.
  if (toplevels_.size() + chain.size() > kToplevelsKept) toplevels_.clear();
  for (const auto& path : chain) toplevels_[keyOf(ObjectRef{object.bus, path})] = *top;
  return ObjectRef{object.bus, *top};
}

std::optional<Point> AtspiAccessibility::surfaceOffset(int32_t pid, const std::string& name, Rect extents) {
  // A zero offset means the extents are usable as they stand, whereas nullopt means the place is
  // unknown.
  if (!hooks_.surfaceOrigin) return Point{0, 0};
  // A toolkit that knows where its window is (X11 under Xwayland) gives
  // global extents already; one that does not starts its window at (0, 0).
  if (std::fabs(extents.x) >= 1 || std::fabs(extents.y) >= 1) return Point{0, 0};
  return hooks_.surfaceOrigin(pid, name, Size{extents.width, extents.height});
}

std::optional<Point> AtspiAccessibility::surfaceOffset(const Route& route, const ObjectRef& top, int timeoutMs) {
  if (!hooks_.surfaceOrigin) return Point{0, 0};
  Facts f;
  std::vector<Reply> extra;
  std::vector<Call> calls;
  // Sent along with the name read, since the hook needs both the title and the size to find the
  // surface.
  calls.push_back(objectCall(top, route.destination, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)));
  if (ObjectReader(route, top, timeoutMs).read(kName, f, std::move(calls), &extra) != AxError::Success)
    return std::nullopt;
  auto extents = extra[0].ok() ? readExtents(firstChild(extra[0]).get()) : std::nullopt;
  auto pid = bus_.pidOf(top.bus, timeoutMs);
  if (!extents || !pid) return std::nullopt;
  return surfaceOffset(*pid, f.name, *extents);
}

std::optional<Point> AtspiAccessibility::offsetOfObject(const Route& route, const ObjectRef& object, int timeoutMs) {
  if (!hooks_.surfaceOrigin) return Point{0, 0};
  auto top = toplevelOf(route, object, timeoutMs);
  if (!top) return std::nullopt;
  return surfaceOffset(route, *top, timeoutMs);
}

// Moves a position read during a walk into global coordinates; values that are not points, and
// failed reads, pass through unchanged. With an offset of (300, 200), a position of (12, 40)
// becomes (312, 240). The walk's state must exist when the hook is set and a point arrives.
AxResult<AttrValue> AtspiAccessibility::globalInWalk(const Route& route, const ObjectRef& object,
                                                     const std::string& toplevel, AxResult<AttrValue> position,
                                                     int timeoutMs) {
  auto* p = std::get_if<Point>(&position.value);
  if (!hooks_.surfaceOrigin || !position.ok() || !p) return position;
  std::string top = toplevel;
  if (top.empty()) {
    auto found = toplevelOf(route, object, timeoutMs);
    if (!found) return fail(AxError::NoValue);
    top = found->path;
  }
  // Failed lookups are stored too, as an empty offset, so a walk asks about each window path once
  // at most.
  auto cached = walk_->offsets.find(top);
  if (cached == walk_->offsets.end())
    cached = walk_->offsets.emplace(top, surfaceOffset(route, ObjectRef{object.bus, top}, timeoutMs)).first;
  // Reports no value rather than a surface-relative point that would pass for a global one.
  if (!cached->second) return fail(AxError::NoValue);
  return ok(Point{p->x + cached->second->x, p->y + cached->second->y});
}

}  // namespace handrel::linux_desktop
