#include "platform/linux/atspi/bulk_read.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/object_values.h"
#include "platform/linux/atspi/tree_matches.h"

namespace handrel::linux_desktop {
namespace {

namespace ax = platform::ax;

using platform::AxError;

constexpr int kDepthLimit = 41;
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr uint32_t kAllInterfaces = ~uint32_t{0};

using Item = BulkRead::Item;

void markComplete(Item& item) {
  item.factsKnown = item.statesKnown = item.namesKnown = true;
  item.knownInterfaces = kAllInterfaces;
}

// A walk does not descend into the menu of a menu-bar item that is not open.
bool closedMenuBarItem(const Item& item) {
  return item.factsKnown && item.statesKnown && dependsOnParent(item.facts.role) &&
         item.parentRole == role::kMenuBar && !item.facts.states.has(state::kSelected);
}

// Whether the facts tell where the object's value comes from.
bool valueSourceKnown(const Item& item) {
  if (isCheckableRole(item.facts.role)) return item.statesKnown;
  uint32_t both = iface::kValue | iface::kText;
  return (item.knownInterfaces & both) == both;
}

// Values that need no call of their own: a check state, no value, no
// placeholder. The others are read only for objects that are shown.
void settleWithoutCalls(Item& item) {
  if (!item.valueRead && valueSourceKnown(item) &&
      (valueSource(item.facts) == ValueSource::None || valueSource(item.facts) == ValueSource::CheckState)) {
    item.value = valueFrom(item.facts, nullptr);
    item.valueRead = true;
  }
  if (!item.placeholderRead && !hasPlaceholder(item.facts)) {
    item.placeholder = {AxError::NoValue, {}};
    item.placeholderRead = true;
  }
}

void storeExtents(Item& item, const Reply& reply) {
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

void storeLabel(Item& item, const Reply& reply) {
  if (!reply.ok()) return;  // unreadable: asked live if wanted
  item.label = labelledBy(reply).value_or(ObjectRef{});
  item.labelRead = true;
}

}  // namespace

// The calls of one object in one round, by reply index.
struct BulkRead::Pending {
  std::string path;
  std::optional<size_t> role, states, interfaces, properties, extents, children, value, placeholder, label;

  // Asks the facts of an object the cache left out.
  void askFacts(CallBatch& batch, const ObjectRef& ref, const std::string& d) {
    role = batch.add(objectCall(ref, d, kAccessible, "GetRole"));
    states = batch.add(objectCall(ref, d, kAccessible, "GetState"));
    interfaces = batch.add(objectCall(ref, d, kAccessible, "GetInterfaces"));
    askProperties(batch, ref, d);
  }
  void askProperties(CallBatch& batch, const ObjectRef& ref, const std::string& d) {
    properties =
        batch.add(Call{d, ref.path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kAccessible)});
  }

  // Stores the fact replies asked: a role or states that cannot be read
  // leave the facts unknown (the walk then reads the object live).
  void storeFacts(Item& item, const std::vector<Reply>& replies) const {
    if (role) {
      Variant r = child(replies[*role]);
      auto s = readStates(child(replies[*states]).get());
      item.factsKnown = r && g_variant_is_of_type(r.get(), G_VARIANT_TYPE_UINT32) && s;
      if (!item.factsKnown) return;
      item.facts.role = g_variant_get_uint32(r.get());
      item.facts.states = *s;
      item.statesKnown = true;
    } else if (states) {
      if (auto s = readStates(child(replies[*states]).get())) {
        item.facts.states = *s;
        item.statesKnown = true;
      }
    }
    if (interfaces)
      if (Variant names = child(replies[*interfaces]);
          names && g_variant_is_of_type(names.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
        item.facts.interfaces = iface::fromNames(names.get());
        item.knownInterfaces = kAllInterfaces;
      }
    if (properties) storeProperties(item, child(replies[*properties]));
  }

  // The Accessible properties of GetAll, in one pass over the dictionary.
  static void storeProperties(Item& item, const Variant& all) {
    if (!all || !g_variant_is_of_type(all.get(), G_VARIANT_TYPE_VARDICT)) return;
    GVariantIter iter;
    g_variant_iter_init(&iter, all.get());
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      Variant owned(value);
      std::string_view name = key;
      if (name == "Name" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        item.facts.name = g_variant_get_string(value, nullptr);
      else if (name == "Description" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        item.facts.description = g_variant_get_string(value, nullptr);
      else if (name == "ChildCount" && g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
        item.facts.childCount = g_variant_get_int32(value);
      else if (name == "Parent")
        item.facts.parent = readRef(value).value_or(ObjectRef{});
    }
    item.namesKnown = true;
  }

  // Stores the value, placeholder, label and frame replies asked.
  void storeContent(Item& item, const std::vector<Reply>& replies) const {
    if (value) {
      item.value = valueFrom(item.facts, &replies[*value]);
      item.valueRead = true;
    }
    if (placeholder) {
      item.placeholder = placeholderFrom(replies[*placeholder]);
      item.placeholderRead = true;
    }
    if (label) storeLabel(item, replies[*label]);
    if (extents) storeExtents(item, replies[*extents]);
  }

  // Stores the child list asked, on the walk's bus.
  void storeChildren(Item& item, const std::vector<Reply>& replies, const std::string& bus) const {
    if (!children || !replies[*children].ok()) return;  // unreadable: the walk asks live
    std::vector<std::string> paths;
    for (const auto& ref : readRefs(child(replies[*children]).get()))
      if (!ref.isNull() && ref.bus == bus) paths.push_back(ref.path);
    item.children = std::move(paths);
  }
};

std::unique_ptr<BulkRead> BulkRead::load(const Route& route, const std::string& bus, bool withContent,
                                         int timeoutMs) {
  auto bulk = std::make_unique<BulkRead>();
  bulk->bus_ = bus;
  bulk->withContent_ = withContent;
  Reply reply = callSync(route.connection.get(),
                         Call{route.destination, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", nullptr},
                         timeoutMs);
  Variant list = firstChild(reply);
  if (!list || !g_variant_is_of_type(list.get(), G_VARIANT_TYPE("a((so)(so)(so)iiassusau)"))) return bulk;
  bulk->cached_ = true;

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
    markComplete(item);
    if (bus == parentBus) claimed[parentPath].emplace_back(index, selfPath);
    item.facts.parent = ObjectRef{parentBus, parentPath};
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

void BulkRead::readRecord(const Route& route, const std::string& path, Item& item, int timeoutMs) {
  item.recordRead = true;
  ObjectRef ref{bus_, path};
  const std::string& d = route.destination;
  // The frame and value calls depend on the interfaces: asked first when
  // the facts do not tell them.
  constexpr uint32_t kRecordInterfaces = iface::kComponent | iface::kText | iface::kValue;
  if ((item.knownInterfaces & kRecordInterfaces) != kRecordInterfaces) {
    CallBatch facts(route.connection.get());
    Pending p;
    if (!item.statesKnown) p.states = facts.add(objectCall(ref, d, kAccessible, "GetState"));
    p.interfaces = facts.add(objectCall(ref, d, kAccessible, "GetInterfaces"));
    p.storeFacts(item, facts.run(timeoutMs));
  }
  CallBatch batch(route.connection.get());
  Pending p;
  if (!item.statesKnown) p.states = batch.add(objectCall(ref, d, kAccessible, "GetState"));
  std::optional<size_t> roleName, id;
  if (!item.extentsRead && (item.knownInterfaces & iface::kComponent) && (item.facts.interfaces & iface::kComponent))
    p.extents = batch.add(objectCall(ref, d, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)));
  roleName = batch.add(objectCall(ref, d, kAccessible, "GetLocalizedRoleName"));
  id = batch.add(propertyGet(ref, d, kAccessible, "AccessibleId"));
  if (!item.valueRead && valueSourceKnown(item))
    if (auto call = valueCall(item.facts, ref, d)) p.value = batch.add(std::move(*call));
  auto replies = batch.run(timeoutMs);
  auto text = [&](const Reply& reply) -> platform::AxResult<platform::AttrValue> {
    if (!reply.ok()) return {reply.error, {}};
    return {AxError::Success, readString(firstChild(reply).get()).value_or("")};
  };
  p.storeFacts(item, replies);
  p.storeContent(item, replies);
  settleWithoutCalls(item);
  item.roleDescription = text(replies[*roleName]);
  item.identifier = text(replies[*id]);
}

Item* BulkRead::find(const std::string& path) {
  auto it = items_.find(path);
  return it == items_.end() ? nullptr : &it->second;
}

Item* BulkRead::cover(const Route& route, const std::string& path, int timeoutMs) {
  Item& first = items_[path];
  if (first.subtreeRead) return &first;
  if (nodes_ >= kNodeLimit) return nullptr;
  if (collection_ && readMatched(route, path, timeoutMs)) return first.subtreeRead ? &first : nullptr;
  if (!cached_) return nullptr;  // neither cache nor Collection: the walk reads live
  std::vector<std::string> level = {path};
  for (int depth = 0; depth < kDepthLimit && !level.empty() && nodes_ < kNodeLimit; ++depth)
    readLevel(route, level, timeoutMs);
  return first.subtreeRead ? &first : nullptr;
}

void BulkRead::askContent(Pending& p, Item& item, const ObjectRef& ref, CallBatch& into, const std::string& d) {
  settleWithoutCalls(item);
  bool shown = isShown(item.facts.states);
  // Hidden objects and objects without Component have no frame: no call.
  bool component = (item.knownInterfaces & iface::kComponent) && (item.facts.interfaces & iface::kComponent);
  if (!item.extentsRead && (!shown || ((item.knownInterfaces & iface::kComponent) && !component)))
    storeExtents(item, Reply{AxError::NoValue, nullptr});
  if (withContent_ && !item.extentsRead && component)
    p.extents = into.add(objectCall(ref, d, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)));
  if (!item.statesKnown && dependsOnStates(item.facts.role)) return;  // its role is not known yet
  std::string mapped = mapRole(item.facts.role, item.facts.states, 0).role;
  bool wanted = withContent_ ? shown : mapped == ax::role::StaticText;
  if (!item.valueRead && wanted && valueSourceKnown(item))
    if (auto call = valueCall(item.facts, ref, d)) p.value = into.add(std::move(*call));
  if (!item.placeholderRead && (!withContent_ || wanted)) p.placeholder = into.add(placeholderCall(ref, d));
  if (!withContent_ && !item.labelRead && ax::isTitleBearingRole(mapped))
    p.label = into.add(objectCall(ref, d, kAccessible, "GetRelationSet"));
}

void BulkRead::finish(const std::string& path, Item& item, std::vector<std::string>* next) {
  if (!item.children && item.factsKnown && item.namesKnown && item.facts.childCount == 0)
    item.children = std::vector<std::string>{};
  item.subtreeRead = true;  // a closed menu keeps no list: read live if ever asked
  ++nodes_;
  if (!item.children) return;
  bool underRoot = path == kRootPath;
  for (const auto& kidPath : *item.children) {
    Item& kid = items_[kidPath];
    kid.parentRole = item.facts.role;
    kid.toplevel = underRoot ? kidPath : item.toplevel;
    if (next && !kid.subtreeRead) next->push_back(kidPath);
  }
}

bool BulkRead::readMatched(const Route& route, const std::string& path, int timeoutMs) {
  size_t room = kNodeLimit - nodes_;  // the root among them
  if (room < 2) return false;
  ObjectRef root{bus_, path};
  const std::string& d = route.destination;
  auto limit = static_cast<int32_t>(room - 1);
  TreeOrder order = readTreeOrder(route, root, limit, timeoutMs);
  if (order.error != AxError::Success) {
    collection_ = false;
    return false;
  }
  std::vector<std::string> paths = {path};
  std::unordered_set<std::string> listed = {path};
  size_t unknown = items_[path].factsKnown ? 0 : 1;
  for (auto& p : order.paths) {
    Item& item = items_[p];
    if (item.subtreeRead || !listed.insert(p).second) continue;
    unknown += item.factsKnown ? 0 : 1;
    paths.push_back(std::move(p));
  }

  // The role and SHOWING state of the objects the cache left out, from match
  // rules when they are many; a search also learns which offer Text or Value
  // (the value of a static text is compared) and Component (the frame of a
  // match). The others are asked each.
  if (unknown >= kMatchedFactsThreshold && unknown * 4 >= paths.size()) {
    uint32_t interfaces = withContent_ ? 0 : (iface::kComponent | iface::kText | iface::kValue);
    if (auto facts = readMatchedFacts(route, root, limit, interfaces, timeoutMs)) {
      for (const auto& p : paths) {
        Item& item = items_[p];
        auto it = facts->find(p);
        if (item.factsKnown || it == facts->end() || it->second.role == 0) continue;
        item.factsKnown = true;
        item.facts.role = it->second.role;
        item.facts.states.bits = it->second.shown ? uint64_t{1} << state::kShowing : 0;
        item.facts.interfaces = it->second.interfaces;
        item.knownInterfaces = interfaces;
      }
    }
  }

  // First round: what the facts lack, and the child lists. The children of
  // an object whose child count comes in this round are asked with its
  // content, once the count says it has any.
  CallBatch batch(route.connection.get());
  std::vector<Pending> pending(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    Item& item = items_[paths[k]];
    Pending& p = pending[k];
    p.path = paths[k];
    ObjectRef ref{bus_, paths[k]};
    if (!item.factsKnown) {
      p.askFacts(batch, ref, d);
      continue;
    }
    bool shown = isShown(item.facts.states);
    uint32_t role = item.facts.role;
    if (!item.statesKnown && (dependsOnStates(role) || (withContent_ && (shown || dependsOnParent(role)))))
      p.states = batch.add(objectCall(ref, d, kAccessible, "GetState"));
    if (item.knownInterfaces != kAllInterfaces && withContent_ && shown)
      p.interfaces = batch.add(objectCall(ref, d, kAccessible, "GetInterfaces"));
    if (!item.namesKnown && (!withContent_ || shown)) p.askProperties(batch, ref, d);
    bool leaf = item.namesKnown && item.facts.childCount == 0;
    if (!item.children && !leaf && !p.properties) p.children = batch.add(objectCall(ref, d, kAccessible, "GetChildren"));
  }
  auto replies = batch.run(timeoutMs);

  for (size_t k = 0; k < paths.size(); ++k) {
    Item& item = items_[paths[k]];
    pending[k].storeFacts(item, replies);
    pending[k].storeChildren(item, replies, bus_);
  }
  if (!withContent_) childrenFromLinks(paths);

  // Second round: content, and the late child lists.
  CallBatch tail(route.connection.get());
  std::vector<Pending> late(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    Item& item = items_[paths[k]];
    const Pending& p = pending[k];
    if (!item.factsKnown) continue;
    ObjectRef ref{bus_, paths[k]};
    askContent(late[k], item, ref, tail, d);
    if (!item.children && !p.children && !(item.namesKnown && item.facts.childCount == 0))
      late[k].children = tail.add(objectCall(ref, d, kAccessible, "GetChildren"));
  }
  std::vector<Reply> more = tail.run(timeoutMs);
  for (size_t k = 0; k < paths.size(); ++k) {
    Item& item = items_[paths[k]];
    late[k].storeContent(item, more);
    late[k].storeChildren(item, more, bus_);
    finish(paths[k], item, nullptr);
  }
  return true;
}

void BulkRead::childrenFromLinks(const std::vector<std::string>& paths) {
  // The links must place every object below one of the objects before it on
  // the way down from the root (else they describe another tree, or links
  // are stale).
  std::vector<const std::string*> ancestors = {&paths[0]};
  std::unordered_map<std::string, std::vector<std::string>> claimed;
  for (size_t k = 1; k < paths.size(); ++k) {
    const Item& item = items_[paths[k]];
    const ObjectRef& parent = item.facts.parent;
    if (!item.factsKnown || !item.namesKnown || parent.bus != bus_) return;
    while (!ancestors.empty() && *ancestors.back() != parent.path) ancestors.pop_back();
    if (ancestors.empty()) return;
    claimed[parent.path].push_back(paths[k]);
    ancestors.push_back(&paths[k]);
  }
  // A tree is its order and the child count of every object: the lists are
  // taken when every count agrees with the links.
  for (const auto& path : paths) {
    const Item& item = items_[path];
    auto it = claimed.find(path);
    size_t named = it == claimed.end() ? 0 : it->second.size();
    if (!item.namesKnown || item.facts.childCount < 0 || named != static_cast<size_t>(item.facts.childCount)) return;
  }
  for (const auto& path : paths) {
    Item& item = items_[path];
    if (item.children) continue;
    auto it = claimed.find(path);
    item.children = it == claimed.end() ? std::vector<std::string>{} : std::move(it->second);
  }
}

void BulkRead::readLevel(const Route& route, std::vector<std::string>& level, int timeoutMs) {
  CallBatch batch(route.connection.get());
  const std::string& d = route.destination;
  std::vector<Pending> pending;
  for (const auto& path : level) {
    Item& item = items_[path];
    if (item.subtreeRead) continue;
    ObjectRef ref{bus_, path};
    Pending p;
    p.path = path;
    if (!item.factsKnown) {
      p.askFacts(batch, ref, d);
      if (withContent_ && !item.extentsRead)
        p.extents = batch.add(objectCall(ref, d, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)));
    } else {
      askContent(p, item, ref, batch, d);
    }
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
  std::vector<Pending> late(pending.size());
  for (size_t k = 0; k < pending.size(); ++k) {
    Pending& p = pending[k];
    Item& item = items_[p.path];
    bool asked = p.role.has_value();
    p.storeFacts(item, replies);
    p.storeContent(item, replies);
    p.storeChildren(item, replies, bus_);
    if (asked && item.factsKnown) {
      ObjectRef ref{bus_, p.path};
      askContent(late[k], item, ref, tail, d);
      if (item.facts.childCount != 0 && !(withContent_ && closedMenuBarItem(item)))
        late[k].children = tail.add(objectCall(ref, d, kAccessible, "GetChildren"));
    }
  }
  std::vector<Reply> more = tail.run(timeoutMs);
  std::vector<std::string> next;
  for (size_t k = 0; k < pending.size(); ++k) {
    Item& item = items_[pending[k].path];
    late[k].storeContent(item, more);
    late[k].storeChildren(item, more, bus_);
    finish(pending[k].path, item, &next);
  }
  level = std::move(next);
}

}  // namespace handrel::linux_desktop
