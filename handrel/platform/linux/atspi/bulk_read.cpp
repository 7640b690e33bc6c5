#include "platform/linux/atspi/bulk_read.h"

#include <algorithm>

#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/object_values.h"

namespace handrel::linux_desktop {
namespace {

namespace ax = platform::ax;

using platform::AxError;

constexpr int kDepthLimit = 41;
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

// A walk does not descend into the menu of a menu-bar item that is not open.
bool closedMenuBarItem(const BulkRead::Item& item) {
  return item.factsKnown && dependsOnParent(item.facts.role) && item.parentRole == role::kMenuBar &&
         !item.facts.states.has(state::kSelected);
}

// Values that need no call of their own: a check state, no value, no
// placeholder. The others are read only for objects that are shown.
void settleWithoutCalls(BulkRead::Item& item) {
  if (!item.valueRead && (valueSource(item.facts) == ValueSource::None ||
                          valueSource(item.facts) == ValueSource::CheckState)) {
    item.value = valueFrom(item.facts, nullptr);
    item.valueRead = true;
  }
  if (!item.placeholderRead && !hasPlaceholder(item.facts)) {
    item.placeholder = {AxError::NoValue, {}};
    item.placeholderRead = true;
  }
}

void storeExtents(BulkRead::Item& item, const Reply& reply) {
  item.extentsRead = true;
  std::optional<Rect> frame = reply.ok() && isShown(item.facts.states) ? readExtents(firstChild(reply).get())
                                                                         : std::nullopt;
  AxError error = reply.ok() ? AxError::NoValue : reply.error;
  item.position = frame ? platform::AxResult<platform::AttrValue>{AxError::Success, Point{frame->x, frame->y}}
                        : platform::AxResult<platform::AttrValue>{error, {}};
  item.size = frame ? platform::AxResult<platform::AttrValue>{AxError::Success, Size{frame->width, frame->height}}
                    : platform::AxResult<platform::AttrValue>{error, {}};
}

Variant child(const Reply& reply) { return reply.ok() ? firstChild(reply) : nullptr; }

void storeLabel(BulkRead::Item& item, const Reply& reply) {
  if (!reply.ok()) return;  // unreadable: asked live if wanted
  item.label = labelledBy(reply).value_or(ObjectRef{});
  item.labelRead = true;
}

}  // namespace

// The calls of one object in one round, by reply index.
struct BulkRead::Pending {
  std::string path;
  std::optional<size_t> role, states, interfaces, properties, extents, children, value, placeholder, label;
};

std::unique_ptr<BulkRead> BulkRead::load(const Route& route, const std::string& bus, bool withContent,
                                         int timeoutMs) {
  Reply reply = callSync(route.connection.get(),
                         Call{route.destination, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", nullptr},
                         timeoutMs);
  Variant list = firstChild(reply);
  if (!list || !g_variant_is_of_type(list.get(), G_VARIANT_TYPE("a((so)(so)(so)iiassusau)"))) return nullptr;

  auto bulk = std::make_unique<BulkRead>();
  bulk->bus_ = bus;
  bulk->withContent_ = withContent;
  std::unordered_map<std::string, std::vector<std::pair<int32_t, std::string>>> claimed;  // by parent
  GVariantIter iter;
  g_variant_iter_init(&iter, list.get());
  // Each entry in one call that borrows its strings from the reply: self,
  // application, parent, index in parent, child count, interfaces, name,
  // role, description, states.
  const char *selfBus, *selfPath, *appBus, *appPath, *parentBus, *parentPath, *name, *description;
  int32_t index = -1, childCount = 0;
  uint32_t role = 0;
  GVariant *interfaces = nullptr, *states = nullptr;
  while (g_variant_iter_next(&iter, "((&s&o)(&s&o)(&s&o)ii@as&su&s@au)", &selfBus, &selfPath, &appBus, &appPath,
                             &parentBus, &parentPath, &index, &childCount, &interfaces, &name, &role, &description,
                             &states)) {
    Variant ownedInterfaces(interfaces), ownedStates(states);
    if (bus != selfBus) continue;
    Item item;
    item.factsKnown = true;
    if (bus == parentBus) claimed[parentPath].emplace_back(index, selfPath);
    item.facts.childCount = childCount;
    item.facts.interfaces = iface::fromNames(interfaces);
    item.facts.role = role;
    item.facts.name = name;
    item.facts.description = description;
    item.facts.states = readStates(states).value_or(StateSet{});
    bulk->items_.emplace(selfPath, std::move(item));
  }
  // The cache's parent links can be stale, its child counts are not: a list
  // is taken from the cache only when exactly `count` objects claim the
  // parent, at the indexes 0 to count - 1. Other lists are read.
  for (auto& [parent, children] : claimed) {
    auto it = bulk->items_.find(parent);
    if (it == bulk->items_.end() || it->second.facts.childCount != static_cast<int32_t>(children.size())) continue;
    std::sort(children.begin(), children.end());
    bool exact = true;
    for (size_t k = 0; k < children.size() && exact; ++k) exact = children[k].first == static_cast<int32_t>(k);
    if (!exact) continue;
    std::vector<std::string> paths;
    for (auto& [index, path] : children) paths.push_back(std::move(path));
    it->second.children = std::move(paths);
  }
  return bulk;
}

void BulkRead::storeContent(Item& item, const Pending& p, const std::vector<Reply>& replies) {
  if (p.value) {
    item.value = valueFrom(item.facts, &replies[*p.value]);
    item.valueRead = true;
  }
  if (p.placeholder) {
    item.placeholder = placeholderFrom(replies[*p.placeholder]);
    item.placeholderRead = true;
  }
  if (p.label) storeLabel(item, replies[*p.label]);
}

void BulkRead::readRecord(const Route& route, const std::string& path, Item& item, int timeoutMs) {
  item.recordRead = true;
  ObjectRef ref{bus_, path};
  const std::string& d = route.destination;
  CallBatch batch(route.connection.get());
  std::optional<size_t> extents, roleName, id, value;
  if (!item.extentsRead && (item.facts.interfaces & iface::kComponent))
    extents = batch.add(objectCall(ref, d, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)));
  roleName = batch.add(objectCall(ref, d, kAccessible, "GetLocalizedRoleName"));
  id = batch.add(propertyGet(ref, d, kAccessible, "AccessibleId"));
  if (!item.valueRead)
    if (auto call = valueCall(item.facts, ref, d)) value = batch.add(std::move(*call));
  auto replies = batch.run(timeoutMs);
  auto text = [&](const Reply& reply) -> platform::AxResult<platform::AttrValue> {
    if (!reply.ok()) return {reply.error, {}};
    return {AxError::Success, readString(firstChild(reply).get()).value_or("")};
  };
  if (extents) storeExtents(item, replies[*extents]);
  item.roleDescription = text(replies[*roleName]);
  item.identifier = text(replies[*id]);
  if (value) {
    item.value = valueFrom(item.facts, &replies[*value]);
    item.valueRead = true;
  }
}

BulkRead::Item* BulkRead::find(const std::string& path) {
  auto it = items_.find(path);
  return it == items_.end() ? nullptr : &it->second;
}

BulkRead::Item* BulkRead::cover(const Route& route, const std::string& path, int timeoutMs) {
  Item& first = items_[path];
  if (first.subtreeRead) return &first;
  if (nodes_ >= kNodeLimit) return nullptr;
  std::vector<std::string> level = {path};
  for (int depth = 0; depth < kDepthLimit && !level.empty() && nodes_ < kNodeLimit; ++depth)
    readLevel(route, level, timeoutMs);
  return first.subtreeRead ? &first : nullptr;
}

void BulkRead::readLevel(const Route& route, std::vector<std::string>& level, int timeoutMs) {
  CallBatch batch(route.connection.get());
  const std::string& d = route.destination;
  std::vector<Pending> pending;
  // What the walk will read of an object beyond its facts.
  auto askValues = [&](Pending& p, Item& item, const ObjectRef& ref, CallBatch& into) {
    settleWithoutCalls(item);
    std::string mapped = mapRole(item.facts.role, item.facts.states, 0).role;
    bool wanted = withContent_ ? item.facts.states.has(state::kShowing) : mapped == ax::role::StaticText;
    if (!item.valueRead && wanted)
      if (auto call = valueCall(item.facts, ref, d)) p.value = into.add(std::move(*call));
    if (!item.placeholderRead && (!withContent_ || wanted)) p.placeholder = into.add(placeholderCall(ref, d));
    if (!withContent_ && !item.labelRead && ax::isTitleBearingRole(mapped))
      p.label = into.add(objectCall(ref, d, kAccessible, "GetRelationSet"));
  };
  for (const auto& path : level) {
    Item& item = items_[path];
    if (item.subtreeRead) continue;
    ObjectRef ref{bus_, path};
    Pending p;
    p.path = path;
    if (!item.factsKnown) {
      p.role = batch.add(objectCall(ref, d, kAccessible, "GetRole"));
      p.states = batch.add(objectCall(ref, d, kAccessible, "GetState"));
      p.interfaces = batch.add(objectCall(ref, d, kAccessible, "GetInterfaces"));
      p.properties = batch.add(Call{d, path, "org.freedesktop.DBus.Properties", "GetAll",
                                    g_variant_new("(s)", kAccessible)});
    } else {
      askValues(p, item, ref, batch);
    }
    // Hidden objects and objects without Component have no frame: no call.
    if (item.factsKnown && !item.extentsRead &&
        (!isShown(item.facts.states) || !(item.facts.interfaces & iface::kComponent)))
      storeExtents(item, Reply{AxError::NoValue, nullptr});
    if (withContent_ && !item.extentsRead)
      p.extents = batch.add(objectCall(ref, d, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)));
    // The children of an object whose facts are not known yet are asked
    // with its values, once its child count says it has any.
    bool mayHaveChildren = item.factsKnown && item.facts.childCount != 0;
    if (!item.children && mayHaveChildren && !(withContent_ && closedMenuBarItem(item)))
      p.children = batch.add(objectCall(ref, d, kAccessible, "GetChildren"));
    pending.push_back(std::move(p));
  }
  auto replies = batch.run(timeoutMs);

  // Objects whose facts came in this round have their values and children
  // asked in a second, smaller round.
  CallBatch tail(route.connection.get());
  std::vector<Pending> late;
  std::vector<const Reply*> childLists(pending.size(), nullptr);
  std::vector<std::optional<size_t>> lateChildren(pending.size());
  for (size_t k = 0; k < pending.size(); ++k) {
    Pending& p = pending[k];
    Item& item = items_[p.path];
    if (p.role) {
      Variant role = child(replies[*p.role]);
      item.factsKnown = role && g_variant_is_of_type(role.get(), G_VARIANT_TYPE_UINT32);
      if (item.factsKnown) {
        item.facts.role = g_variant_get_uint32(role.get());
        item.facts.states = readStates(child(replies[*p.states]).get()).value_or(StateSet{});
        item.facts.interfaces = iface::fromNames(child(replies[*p.interfaces]).get());
        Variant all = child(replies[*p.properties]);
        if (all && g_variant_is_of_type(all.get(), G_VARIANT_TYPE_VARDICT)) {
          const char* text = nullptr;
          if (g_variant_lookup(all.get(), "Name", "&s", &text)) item.facts.name = text;
          if (g_variant_lookup(all.get(), "Description", "&s", &text)) item.facts.description = text;
          g_variant_lookup(all.get(), "ChildCount", "i", &item.facts.childCount);
        }
        Pending again;
        again.path = p.path;
        askValues(again, item, ObjectRef{bus_, p.path}, tail);
        if (item.facts.childCount != 0 && !(withContent_ && closedMenuBarItem(item)))
          lateChildren[k] = tail.add(objectCall(ObjectRef{bus_, p.path}, d, kAccessible, "GetChildren"));
        if (again.value || again.placeholder || again.label) late.push_back(std::move(again));
      }
    }
    if (p.extents) storeExtents(item, replies[*p.extents]);
    storeContent(item, p, replies);
    if (p.children) childLists[k] = &replies[*p.children];
  }
  std::vector<Reply> more;
  if (tail.size() > 0) {
    more = tail.run(timeoutMs);
    for (auto& p : late) storeContent(items_[p.path], p, more);
  }

  std::vector<std::string> next;
  for (size_t k = 0; k < pending.size(); ++k) {
    Item& item = items_[pending[k].path];
    const Reply* list = lateChildren[k] ? &more[*lateChildren[k]] : childLists[k];
    if (list) {
      if (!list->ok()) continue;  // unreadable: the walk asks live
      std::vector<std::string> paths;
      for (const auto& ref : readRefs(child(*list).get()))
        if (!ref.isNull() && ref.bus == bus_) paths.push_back(ref.path);
      item.children = paths;
    } else if (!item.children && item.factsKnown && item.facts.childCount == 0) {
      item.children = std::vector<std::string>{};
    }
    item.subtreeRead = true;  // a closed menu keeps no list: read live if ever asked
    ++nodes_;
    if (!item.children) continue;
    bool underRoot = pending[k].path == kRootPath;
    for (const auto& path : *item.children) {
      Item& kid = items_[path];
      kid.parentRole = item.facts.role;
      kid.toplevel = underRoot ? path : item.toplevel;
      if (!kid.subtreeRead) next.push_back(path);
    }
  }
  level = std::move(next);
}

}  // namespace handrel::linux_desktop
