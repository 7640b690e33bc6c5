// Attributes of the system-wide and application elements: the focused
// application, windows, the focused element (Collection, or a walk where a
// toolkit has none), frontmost.

#include "platform/linux/atspi/atspi_accessibility.h"

#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/match_rule.h"
#include "platform/linux/atspi/object_reader.h"
#include "platform/linux/atspi/service_values.h"

namespace handrel::linux_desktop {

namespace {

// The root is depth 0 and the walk's loop includes this bound, so objects up to 40 levels below
// the root are tested.
constexpr int kSearchDepth = 40;  // levels below the root a walk for a state reads
constexpr const char* kAccessible = kAccessibleInterface;

}  // namespace

// The focused application comes from the window manager, not from the accessibility bus: the
// active window's process id is mapped to a bus name, and that name to an application element.
// Unsupported names are turned away before either lookup.
AxResult<AttrValue> AtspiAccessibility::systemAttribute(const std::string& name, int timeoutMs) {
  if (name == ax::attribute::Role) return ok(std::string(ax::role::SystemWide));
  if (name != ax::attribute::FocusedApplication && name != ax::attribute::FocusedUIElement)
    return fail(AxError::AttributeUnsupported);
  // Without the hook the process id is 0, the same value the hook gives when no window is active.
  int32_t active = hooks_.activePid ? hooks_.activePid() : 0;
  std::string bus = bus_.applicationOf(active, timeoutMs);
  if (bus.empty()) return fail(AxError::NoValue);
  if (name == ax::attribute::FocusedApplication) return ok(appElementOfBus(bus, timeoutMs));
  auto focused = focusedIn(ObjectRef{bus, kRootPath}, timeoutMs);
  if (!focused.ok()) return fail(focused.error);
  return ok(focused.value);
}

// Takes two rounds: the root's children, then the role and states of all of them in one batch. A
// failure of the first round fails the call, while a child that does not read is merely left out.
AxResult<ElementList> AtspiAccessibility::windowsOf(const AtspiElement& app, bool activeOnly, int timeoutMs) {
  Route route = bus_.route(app.object.bus, timeoutMs);
  Reply children = ObjectReader(route, app.object, timeoutMs).call(kAccessible, "GetChildren");
  if (!children.ok()) return {children.error, {}};
  auto refs = readRefs(firstChild(children).get());
  CallBatch batch(route.connection.get());
  for (const auto& ref : refs) {
    batch.add(objectCall(ref, route.destination, kAccessible, "GetRole"));
    batch.add(objectCall(ref, route.destination, kAccessible, "GetState"));
  }
  auto replies = batch.run(timeoutMs);
  ElementList windows;
  // Replies stand in the order the calls were added, two per child: child 3 has its role at index
  // 6 and its states at 7. Adding a call to the batch means changing this stride too.
  for (size_t k = 0; k < refs.size(); ++k) {
    Variant role = firstChild(replies[2 * k]);
    auto states = readStates(firstChild(replies[2 * k + 1]).get());
    // g_variant_get_uint32 requires a value of exactly that type, so the type is checked first.
    if (!role || !g_variant_is_of_type(role.get(), G_VARIANT_TYPE_UINT32) || !states) continue;
    if (!isWindowRole(g_variant_get_uint32(role.get()))) continue;
    // A minimized window need not be in the showing state, so the iconified state is accepted as
    // well; otherwise minimized windows would drop out of AXWindows.
    bool listed = activeOnly ? states->has(state::kActive)
                             : states->has(state::kShowing) || states->has(state::kIconified);
    if (listed) windows.push_back(objectElement(refs[k], timeoutMs));
  }
  return {AxError::Success, std::move(windows)};
}

AxResult<ElementRef> AtspiAccessibility::focusedIn(const ObjectRef& root, int timeoutMs) {
  Route route = bus_.route(root.bus, timeoutMs);
  auto found = firstDescendantIn(route, root, state::kFocused, timeoutMs);
  if (!found.ok()) return {found.error, nullptr};
  return {AxError::Success, objectElement(found.value, timeoutMs)};
}

// Asks the toolkit's Collection for a single match first, and walks the tree itself only when that
// call fails for a reason other than CannotComplete.
AxResult<ObjectRef> AtspiAccessibility::firstDescendantIn(const Route& route, const ObjectRef& root, uint32_t wanted,
                                                          int timeoutMs) {
  Reply reply =
      callSync(route.connection.get(), matchesCall(root, route.destination, MatchRule{.allStates = {wanted}}, 1), timeoutMs);
  if (reply.ok()) {
    auto refs = readRefs(firstChild(reply).get());
    // An empty list or a null reference is a valid answer from Collection, so it ends the search
    // without a walk.
    if (refs.empty() || refs.front().isNull()) return {AxError::NoValue, {}};
    return {AxError::Success, refs.front()};
  }
  // When the call could not be completed, a walk would only send more calls down the same route
  // and could wait out the timeout again at each level.
  if (reply.error == AxError::CannotComplete) return {reply.error, {}};
  // No Collection (Qt 5, which answers "no such object" for an interface it
  // lacks): walk the objects shown, level by level, each level in one
  // pipelined round, and keep the first in tree order (the smallest path of
  // child indexes).
  struct Node {
    ObjectRef ref;
    // Child indexes from the root down. Vectors compare lexicographically with a prefix first, so
    // {0} comes before {0, 2}, and {0, 2} before {1}: a parent before its children, and earlier
    // siblings' subtrees before later ones.
    std::vector<size_t> place;
  };
  std::vector<Node> level = {{root, {}}};
  std::optional<Node> best;
  size_t seen = 0;
  // The walk goes on after a match, because a deeper object can come earlier in tree order: {0, 3}
  // on level 2 beats {1} on level 1. The node limit is tested between levels, so a level once
  // begun is finished even if it passes the limit.
  for (int depth = 0; depth <= kSearchDepth && !level.empty() && seen < BulkRead::kNodeLimit; ++depth) {
    CallBatch batch(route.connection.get());
    for (const auto& node : level) {
      batch.add(objectCall(node.ref, route.destination, kAccessible, "GetState"));
      batch.add(objectCall(node.ref, route.destination, kAccessible, "GetChildren"));
    }
    auto replies = batch.run(timeoutMs);
    std::vector<Node> next;
    for (size_t k = 0; k < level.size(); ++k) {
      ++seen;
      // Level 0 holds just the root, so replies[0] is the root's GetState. Its failure is reported
      // as an error; further down, an object whose states do not read is skipped with its subtree.
      if (depth == 0 && !replies[0].ok()) return {replies[0].error, {}};
      auto states = readStates(firstChild(replies[2 * k]).get());
      if (!states) continue;
      if (depth > 0 && states->has(wanted) && (!best || level[k].place < best->place)) best = level[k];
      // An object not showing has already been tested for the wanted state, but nothing below it
      // is visited. The root is exempt, so the walk starts whatever its states are.
      if (depth > 0 && !states->has(state::kShowing)) continue;
      auto children = readRefs(firstChild(replies[2 * k + 1]).get());
      for (size_t c = 0; c < children.size(); ++c) {
        // The route and destination belong to the root's application, so a child under another bus
        // name cannot be called through them. Skipped children still count in the index, which
        // keeps tree order intact.
        if (children[c].isNull() || children[c].bus != root.bus) continue;
        Node kid{children[c], level[k].place};
        kid.place.push_back(c);
        next.push_back(std::move(kid));
      }
    }
    level = std::move(next);
  }
  if (!best) return {AxError::NoValue, {}};
  return {AxError::Success, best->ref};
}

// Children gives the same list as Windows, so a child of the root that is no window, or is neither
// shown nor minimized, does not appear in it.
AxResult<AttrValue> AtspiAccessibility::applicationAttribute(const AtspiElement& app, const std::string& name,
                                                             int timeoutMs) {
  if (name == ax::attribute::Role) return ok(std::string(ax::role::Application));
  if (name == ax::attribute::Title) {
    Route route = bus_.route(app.object.bus, timeoutMs);
    Reply reply = ObjectReader(route, app.object, timeoutMs).property(kAccessible, "Name");
    if (!reply.ok()) return fail(reply.error);
    // Only a failed call is an error; a reply that holds no string reads as an empty title.
    return ok(readString(firstChild(reply).get()).value_or(""));
  }
  if (name == ax::attribute::Windows || name == ax::attribute::Children) {
    auto windows = windowsOf(app, false, timeoutMs);
    if (!windows.ok()) return fail(windows.error);
    return ok(std::move(windows.value));
  }
  // Both names give the first active window in the order the root lists its children, and NoValue
  // when none is active.
  if (name == ax::attribute::FocusedWindow || name == ax::attribute::MainWindow) {
    auto windows = windowsOf(app, true, timeoutMs);
    if (!windows.ok()) return fail(windows.error);
    if (windows.value.empty()) return fail(AxError::NoValue);
    return ok(windows.value.front());
  }
  if (name == ax::attribute::FocusedUIElement) {
    auto focused = focusedIn(app.object, timeoutMs);
    if (!focused.ok()) return fail(focused.error);
    return ok(focused.value);
  }
  // An element whose process is unknown has pid 0, and the hook gives 0 when no window is active;
  // without the test for a positive pid these two would match and read as frontmost.
  if (name == ax::attribute::Frontmost)
    return boolean(hooks_.activePid && app.pid > 0 && hooks_.activePid() == app.pid);
  return fail(AxError::AttributeUnsupported);
}

}  // namespace handrel::linux_desktop
