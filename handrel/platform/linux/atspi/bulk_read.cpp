#include "platform/linux/atspi/bulk_read.h"

#include "platform/linux/atspi/object_values.h"

namespace handrel::atspi {
namespace {

using platform::AxError;

constexpr int kDepthLimit = 41;
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

bool isMenuItemRole(uint32_t r) {
  return r == role::kMenuItem || r == role::kCheckMenuItem || r == role::kRadioMenuItem;
}

// A walk does not descend into the menu of a menu-bar item that is not open.
bool closedMenuBarItem(const BulkRead::Item& item) {
  return item.factsKnown && isMenuItemRole(item.facts.role) && item.parentRole == role::kMenuBar &&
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
  std::optional<Rect> frame = reply.ok() ? readExtents(firstChild(reply).get()) : std::nullopt;
  AxError error = reply.ok() ? AxError::NoValue : reply.error;
  item.position = frame ? platform::AxResult<platform::AttrValue>{AxError::Success, Point{frame->x, frame->y}}
                        : platform::AxResult<platform::AttrValue>{error, {}};
  item.size = frame ? platform::AxResult<platform::AttrValue>{AxError::Success, Size{frame->width, frame->height}}
                    : platform::AxResult<platform::AttrValue>{error, {}};
}

Variant child(const Reply& reply) { return reply.ok() ? firstChild(reply) : nullptr; }

}  // namespace

// The calls of one object in one round, by reply index.
struct BulkRead::Pending {
  std::string path;
  std::optional<size_t> role, states, interfaces, name, description, childCount, extents, children, value,
      placeholder;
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
  GVariantIter iter;
  g_variant_iter_init(&iter, list.get());
  for (GVariant* entry; (entry = g_variant_iter_next_value(&iter));) {
    Variant owned(entry);
    Variant self(g_variant_get_child_value(entry, 0)), interfaces(g_variant_get_child_value(entry, 5)),
        states(g_variant_get_child_value(entry, 9));
    auto ref = readRef(self.get());
    if (!ref || ref->bus != bus) continue;
    Item item;
    item.factsKnown = true;
    g_variant_get_child(entry, 4, "i", &item.facts.childCount);
    item.facts.interfaces = iface::fromNames(interfaces.get());
    const char* name;
    const char* description;
    g_variant_get_child(entry, 6, "&s", &name);
    g_variant_get_child(entry, 7, "u", &item.facts.role);
    g_variant_get_child(entry, 8, "&s", &description);
    item.facts.name = name;
    item.facts.description = description;
    item.facts.states = readStates(states.get()).value_or(StateSet{});
    bulk->items_.emplace(ref->path, std::move(item));
  }
  return bulk;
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
  auto askValues = [&](Pending& p, Item& item, const ObjectRef& ref, CallBatch& into) {
    if (!withContent_) return;
    settleWithoutCalls(item);
    bool shown = item.facts.states.has(state::kShowing);
    if (!item.valueRead && shown)
      if (auto call = valueCall(item.facts, ref, d)) p.value = into.add(std::move(*call));
    if (!item.placeholderRead && shown) p.placeholder = into.add(placeholderCall(ref, d));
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
      p.name = batch.add(propertyGet(ref, d, kAccessible, "Name"));
      p.description = batch.add(propertyGet(ref, d, kAccessible, "Description"));
      p.childCount = batch.add(propertyGet(ref, d, kAccessible, "ChildCount"));
    } else {
      askValues(p, item, ref, batch);
    }
    if (withContent_ && !item.extentsRead)
      p.extents = batch.add(objectCall(ref, d, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)));
    bool mayHaveChildren = !item.factsKnown || item.facts.childCount != 0;
    if (!item.children && mayHaveChildren && !(withContent_ && closedMenuBarItem(item)))
      p.children = batch.add(objectCall(ref, d, kAccessible, "GetChildren"));
    pending.push_back(std::move(p));
  }
  auto replies = batch.run(timeoutMs);

  // Objects whose facts came in this round have their values asked in a
  // second, smaller round.
  CallBatch tail(route.connection.get());
  std::vector<Pending> late;
  std::vector<std::string> next;
  for (auto& p : pending) {
    Item& item = items_[p.path];
    if (p.role) {
      Variant role = child(replies[*p.role]);
      item.factsKnown = role && g_variant_is_of_type(role.get(), G_VARIANT_TYPE_UINT32);
      if (item.factsKnown) {
        item.facts.role = g_variant_get_uint32(role.get());
        item.facts.states = readStates(child(replies[*p.states]).get()).value_or(StateSet{});
        item.facts.interfaces = iface::fromNames(child(replies[*p.interfaces]).get());
        item.facts.name = readString(child(replies[*p.name]).get()).value_or("");
        item.facts.description = readString(child(replies[*p.description]).get()).value_or("");
        Variant count = child(replies[*p.childCount]);
        if (count && g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32))
          item.facts.childCount = g_variant_get_int32(count.get());
        Pending again;
        again.path = p.path;
        askValues(again, item, ObjectRef{bus_, p.path}, tail);
        if (again.value || again.placeholder) late.push_back(std::move(again));
      }
    }
    if (p.extents) storeExtents(item, replies[*p.extents]);
    if (p.value) {
      item.value = valueFrom(item.facts, &replies[*p.value]);
      item.valueRead = true;
    }
    if (p.placeholder) {
      item.placeholder = placeholderFrom(replies[*p.placeholder]);
      item.placeholderRead = true;
    }
    if (p.children) {
      if (!replies[*p.children].ok()) continue;  // unreadable: the walk asks live
      std::vector<std::string> paths;
      for (const auto& ref : readRefs(child(replies[*p.children]).get()))
        if (!ref.isNull() && ref.bus == bus_) paths.push_back(ref.path);
      item.children = paths;
    } else if (!item.children && item.factsKnown && item.facts.childCount == 0) {
      item.children = std::vector<std::string>{};
    }
    item.subtreeRead = true;  // a closed menu keeps no list: read live if ever asked
    ++nodes_;
    if (!item.children) continue;
    for (const auto& path : *item.children) {
      Item& kid = items_[path];
      kid.parentRole = item.facts.role;
      if (!kid.subtreeRead) next.push_back(path);
    }
  }
  if (tail.size() > 0 || !late.empty()) {
    auto more = tail.run(timeoutMs);
    for (auto& p : late) {
      Item& item = items_[p.path];
      if (p.value) {
        item.value = valueFrom(item.facts, &more[*p.value]);
        item.valueRead = true;
      }
      if (p.placeholder) {
        item.placeholder = placeholderFrom(more[*p.placeholder]);
        item.placeholderRead = true;
      }
    }
  }
  level = std::move(next);
}

}  // namespace handrel::atspi
