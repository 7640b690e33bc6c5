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
  item.factsKnown = item.statesKnown = item.shownKnown = item.namesKnown = true;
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

// A frame read (nullopt: none or unreadable, with the call's error) or, for
// an object known to have none, NoValue: a hidden object has no frame.
void storeFrame(Item& item, AxError error, std::optional<Rect> frame) {
  item.extentsRead = true;
  if (!isShown(item.facts.states)) frame.reset();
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

// What one round asks of one object. A handler stores each reply into the
// object's item as it arrives (dbus_call.h), so the item and this record
// stay in place until the round's run() has returned; settle() then
// completes what depends on several replies.
struct BulkRead::Pending {
  Item* item = nullptr;
  ObjectRef ref;
  bool factsAsked = false, roleRead = false;  // an object the cache left out
  bool propertiesAsked = false, childrenAsked = false;
  bool extentsAsked = false;
  AxError extentsError = AxError::NoValue;
  std::optional<Rect> frame = std::nullopt;

  // The facts of an object the cache left out.
  void askFacts(CallBatch& batch, const std::string& d) {
    factsAsked = true;
    batch.add(objectCall(ref, d, kAccessible, "GetRole"), [this](Reply reply) {
      Variant role = child(reply);
      roleRead = role && g_variant_is_of_type(role.get(), G_VARIANT_TYPE_UINT32);
      if (roleRead) item->facts.role = g_variant_get_uint32(role.get());
    });
    askStates(batch, d);
    askInterfaces(batch, d);
    askProperties(batch, d);
  }
  void askStates(CallBatch& batch, const std::string& d) {
    batch.add(objectCall(ref, d, kAccessible, "GetState"), [this](Reply reply) {
      if (auto states = readStates(child(reply).get())) {
        item->facts.states = *states;
        item->statesKnown = item->shownKnown = true;
      }
    });
  }
  void askInterfaces(CallBatch& batch, const std::string& d) {
    batch.add(objectCall(ref, d, kAccessible, "GetInterfaces"), [this](Reply reply) {
      Variant names = child(reply);
      if (!names || !g_variant_is_of_type(names.get(), G_VARIANT_TYPE_STRING_ARRAY)) return;
      item->facts.interfaces = iface::fromNames(names.get());
      item->knownInterfaces = kAllInterfaces;
    });
  }
  // The Accessible properties, in one pass over GetAll's dictionary.
  void askProperties(CallBatch& batch, const std::string& d) {
    propertiesAsked = true;
    Call call{d, ref.path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kAccessible)};
    batch.add(std::move(call), [this](Reply reply) {
      Variant all = child(reply);
      if (!all || !g_variant_is_of_type(all.get(), G_VARIANT_TYPE_VARDICT)) return;
      Facts& facts = item->facts;
      GVariantIter iter;
      g_variant_iter_init(&iter, all.get());
      const char* key = nullptr;
      GVariant* value = nullptr;
      while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        Variant owned(value);
        std::string_view name = key;
        if (name == "Name" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
          facts.name = g_variant_get_string(value, nullptr);
        else if (name == "Description" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
          facts.description = g_variant_get_string(value, nullptr);
        else if (name == "ChildCount" && g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
          facts.childCount = g_variant_get_int32(value);
        else if (name == "Parent")
          facts.parent = readRef(value).value_or(ObjectRef{});
      }
      item->namesKnown = true;
    });
  }
  // The child list, on the walk's bus; one that cannot be read is asked live.
  void askChildren(CallBatch& batch, const std::string& d) {
    childrenAsked = true;
    batch.add(objectCall(ref, d, kAccessible, "GetChildren"), [this](Reply reply) {
      if (!reply.ok()) return;
      std::vector<std::string> paths;
      for (const auto& kid : readRefs(child(reply).get()))
        if (!kid.isNull() && kid.bus == ref.bus) paths.push_back(kid.path);
      item->children = std::move(paths);
    });
  }
  void askExtents(CallBatch& batch, const std::string& d) {
    extentsAsked = true;
    batch.add(objectCall(ref, d, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)),
              [this](Reply reply) {
                extentsError = reply.ok() ? AxError::NoValue : reply.error;
                if (reply.ok()) frame = readExtents(firstChild(reply).get());
              });
  }
  void askValue(CallBatch& batch, Call call) {
    batch.add(std::move(call), [this](Reply reply) {
      item->value = valueFrom(item->facts, &reply);
      item->valueRead = true;
    });
  }
  void askPlaceholder(CallBatch& batch, const std::string& d) {
    batch.add(placeholderCall(ref, d), [this](Reply reply) {
      item->placeholder = placeholderFrom(reply);
      item->placeholderRead = true;
    });
  }
  void askLabel(CallBatch& batch, const std::string& d) {
    batch.add(objectCall(ref, d, kAccessible, "GetRelationSet"), [this](Reply reply) { storeLabel(*item, reply); });
  }

  // After the round: an object whose role or states could not be read stays
  // unknown (the walk reads it live); a frame counts once the states are in.
  void settle() const {
    if (factsAsked) item->factsKnown = roleRead && item->statesKnown;
    if (extentsAsked) storeFrame(*item, extentsError, frame);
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
  const std::string& d = route.destination;
  // The frame and value calls depend on the interfaces: asked first when
  // the facts do not tell them.
  constexpr uint32_t kRecordInterfaces = iface::kComponent | iface::kText | iface::kValue;
  if ((item.knownInterfaces & kRecordInterfaces) != kRecordInterfaces) {
    CallBatch facts(route.connection.get());
    Pending p{&item, ObjectRef{bus_, path}};
    if (!item.statesKnown) p.askStates(facts, d);
    p.askInterfaces(facts, d);
    facts.run(timeoutMs);
  }
  if (!item.extentsRead && item.shownKnown && !isShown(item.facts.states))
    storeFrame(item, AxError::NoValue, std::nullopt);
  CallBatch batch(route.connection.get());
  Pending p{&item, ObjectRef{bus_, path}};
  if (!item.statesKnown) p.askStates(batch, d);
  if (!item.extentsRead && (item.knownInterfaces & iface::kComponent) && (item.facts.interfaces & iface::kComponent))
    p.askExtents(batch, d);
  size_t roleName = batch.add(objectCall(p.ref, d, kAccessible, "GetLocalizedRoleName"));
  size_t id = batch.add(propertyGet(p.ref, d, kAccessible, "AccessibleId"));
  if (!item.valueRead && valueSourceKnown(item))
    if (auto call = valueCall(item.facts, p.ref, d)) p.askValue(batch, std::move(*call));
  auto replies = batch.run(timeoutMs);
  auto text = [&](const Reply& reply) -> platform::AxResult<platform::AttrValue> {
    if (!reply.ok()) return {reply.error, {}};
    return {AxError::Success, readString(firstChild(reply).get()).value_or("")};
  };
  p.settle();
  settleWithoutCalls(item);
  item.roleDescription = text(replies[roleName]);
  item.identifier = text(replies[id]);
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

void BulkRead::askContent(Pending& p, CallBatch& into, const std::string& d) {
  Item& item = *p.item;
  settleWithoutCalls(item);
  bool shown = isShown(item.facts.states);
  // Hidden objects and objects without Component have no frame: no call.
  bool component = (item.knownInterfaces & iface::kComponent) && (item.facts.interfaces & iface::kComponent);
  if (!item.extentsRead && item.shownKnown && (!shown || ((item.knownInterfaces & iface::kComponent) && !component)))
    storeFrame(item, AxError::NoValue, std::nullopt);
  if (withContent_ && !item.extentsRead && component) p.askExtents(into, d);
  if (!item.statesKnown && dependsOnStates(item.facts.role)) return;  // its role is not known yet
  std::string mapped = mapRole(item.facts.role, item.facts.states, 0).role;
  bool wanted = withContent_ ? shown : mapped == ax::role::StaticText;
  if (!item.valueRead && wanted && valueSourceKnown(item))
    if (auto call = valueCall(item.facts, p.ref, d)) p.askValue(into, std::move(*call));
  if (!item.placeholderRead && (!withContent_ || wanted)) p.askPlaceholder(into, d);
  if (!withContent_ && !item.labelRead && ax::isTitleBearingRole(mapped)) p.askLabel(into, d);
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

  // The roles of the objects the cache left out, from match rules when they
  // are many, with what the walk decides by: an observation the SHOWING
  // state (it reads more of the objects shown), a search whether they offer
  // Text or Value (the value of a static text is compared). The others are
  // asked each.
  if (unknown >= kMatchedFactsThreshold && unknown * 4 >= paths.size()) {
    uint32_t interfaces = withContent_ ? 0 : (iface::kText | iface::kValue);
    if (auto facts = readMatchedFacts(route, root, limit, withContent_, interfaces, timeoutMs)) {
      for (const auto& p : paths) {
        Item& item = items_[p];
        auto it = facts->find(p);
        if (item.factsKnown || it == facts->end() || it->second.role == 0) continue;
        item.factsKnown = true;
        item.facts.role = it->second.role;
        item.facts.states.bits = it->second.shown ? uint64_t{1} << state::kShowing : 0;
        item.shownKnown = withContent_;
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
    p.item = &item;
    p.ref = ObjectRef{bus_, paths[k]};
    if (!item.factsKnown) {
      p.askFacts(batch, d);
      continue;
    }
    bool shown = isShown(item.facts.states);
    uint32_t role = item.facts.role;
    if (!item.statesKnown && (dependsOnStates(role) || (withContent_ && (shown || dependsOnParent(role)))))
      p.askStates(batch, d);
    if (item.knownInterfaces != kAllInterfaces && withContent_ && shown) p.askInterfaces(batch, d);
    if (!item.namesKnown && (!withContent_ || shown)) p.askProperties(batch, d);
    bool leaf = item.namesKnown && item.facts.childCount == 0;
    if (!item.children && !leaf && !p.propertiesAsked) p.askChildren(batch, d);
  }
  batch.run(timeoutMs);
  for (const auto& p : pending) p.settle();
  if (!withContent_) childrenFromLinks(paths);

  // Second round: content, and the late child lists.
  CallBatch tail(route.connection.get());
  std::vector<Pending> late(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    Item& item = *pending[k].item;
    if (!item.factsKnown) continue;
    late[k].item = &item;
    late[k].ref = pending[k].ref;
    askContent(late[k], tail, d);
    if (!item.children && !pending[k].childrenAsked && !(item.namesKnown && item.facts.childCount == 0))
      late[k].askChildren(tail, d);
  }
  tail.run(timeoutMs);
  for (size_t k = 0; k < paths.size(); ++k) {
    if (late[k].item) late[k].settle();
    finish(paths[k], *pending[k].item, nullptr);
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
  pending.reserve(level.size());  // the handlers keep pointers to the records
  for (const auto& path : level) {
    Item& item = items_[path];
    if (item.subtreeRead) continue;
    Pending& p = pending.emplace_back(Pending{&item, ObjectRef{bus_, path}});
    if (!item.factsKnown) {
      p.askFacts(batch, d);
      if (withContent_ && !item.extentsRead) p.askExtents(batch, d);
    } else {
      askContent(p, batch, d);
    }
    // The children of an object whose facts are not known yet are asked
    // with its values, once its child count says it has any.
    bool mayHaveChildren = item.factsKnown && item.facts.childCount != 0;
    if (!item.children && mayHaveChildren && !(withContent_ && closedMenuBarItem(item))) p.askChildren(batch, d);
  }
  batch.run(timeoutMs);

  // Objects whose facts came in this round have their values and children
  // asked in a second, smaller round.
  CallBatch tail(route.connection.get());
  std::vector<Pending> late(pending.size());
  for (size_t k = 0; k < pending.size(); ++k) {
    Pending& p = pending[k];
    p.settle();
    Item& item = *p.item;
    if (p.factsAsked && item.factsKnown) {
      late[k].item = &item;
      late[k].ref = p.ref;
      askContent(late[k], tail, d);
      if (item.facts.childCount != 0 && !(withContent_ && closedMenuBarItem(item))) late[k].askChildren(tail, d);
    }
  }
  tail.run(timeoutMs);
  std::vector<std::string> next;
  for (size_t k = 0; k < pending.size(); ++k) {
    if (late[k].item) late[k].settle();
    finish(pending[k].ref.path, *pending[k].item, &next);
  }
  level = std::move(next);
}

}  // namespace handrel::linux_desktop
