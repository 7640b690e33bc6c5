// Attributes of an object: from the bulk read of the request's walk when
// one is under way, else read live from the object.

#include "platform/linux/atspi/atspi_accessibility.h"

#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/object_reader.h"
#include "platform/linux/atspi/object_values.h"
#include "platform/linux/atspi/service_values.h"
#include "platform/linux/atspi/text_offsets.h"

namespace handrel::linux_desktop {

namespace {

constexpr const char* kAccessible = kAccessibleInterface;
constexpr const char* kCheckMark = "\u2713";

// The attributes answered from an object's facts alone, with the facts a
// live read asks for; the bulk read has every fact of the objects it covers.
struct FactAttribute {
  const char* name;
  uint32_t need;
};
// Role and Subrole ask for the parent as well, because the mapping of some roles depends on the
// parent's role.
constexpr FactAttribute kFactAttributes[] = {
    {ax::attribute::Role, kRole | kStates | kParent},
    {ax::attribute::Subrole, kRole | kStates | kParent},
    {ax::attribute::Title, kName},
    {ax::attribute::Description, kDescription},
    {ax::attribute::Enabled, kStates},
    {ax::attribute::Focused, kStates},
    {ax::attribute::Selected, kStates},
};

const FactAttribute* factAttribute(const std::string& name) {
  for (const auto& row : kFactAttributes)
    if (name == row.name) return &row;
  return nullptr;
}

// The answer of a fact attribute; `parentRole` is read only by the roles
// whose mapping depends on it.
AxResult<AttrValue> fromFacts(const std::string& name, const Facts& f, uint32_t parentRole) {
  if (name == ax::attribute::Role || name == ax::attribute::Subrole) {
    MappedRole mapped = mapRole(f.role, f.states, parentRole);
    return name == ax::attribute::Role ? ok(mapped.role) : textOrNone(mapped.subrole);
  }
  if (name == ax::attribute::Title) return ok(f.name);
  if (name == ax::attribute::Description) return ok(f.description);
  // Selected is what remains once the other names of the table are ruled out. A new row in the
  // table needs its own branch above, or it would be answered with the selected state.
  uint32_t s = name == ax::attribute::Enabled ? state::kEnabled
               : name == ax::attribute::Focused ? state::kFocused
                                                : state::kSelected;
  return boolean(f.states.has(s));
}

}  // namespace

std::optional<AxResult<AttrValue>> AtspiAccessibility::fromBulk(const AtspiElement& element, const std::string& name,
                                                                int timeoutMs) {
  std::lock_guard lock(walkMutex_);
  if (!walk_ || walk_->bus != element.object.bus) return std::nullopt;
  // The route is looked up only for the reads that call the application.
  std::optional<Route> route;
  auto routed = [&]() -> const Route& {
    if (!route) route = bus_.route(element.object.bus, timeoutMs);
    return *route;
  };
  BulkRead* bulk = walk_->loaded ? walk_->bulk.get() : bulkFor(element.object.bus, routed(), timeoutMs);
  if (!bulk) return std::nullopt;
  // A walk reads an element's role first: that is when its subtree is read.
  BulkRead::Item* item = bulk->find(element.object.path);
  if (name == ax::attribute::Role && (!item || !item->subtreeRead))
    item = bulk->cover(routed(), element.object.path, timeoutMs);
  if (!item || !item->subtreeRead || !item->factsKnown) return std::nullopt;
  // A search reads the subrole of a match first, when it builds its record.
  if (!bulk->withContent() && name == ax::attribute::Subrole && !item->recordRead)
    bulk->readRecord(routed(), element.object.path, *item, timeoutMs);
  std::optional<AxResult<AttrValue>> answer;
  if (const FactAttribute* row = factAttribute(name)) {
    // Facts the bulk read does not hold are read live: a role's states
    // matter only for the few roles whose mapping reads them.
    bool role = name == ax::attribute::Role || name == ax::attribute::Subrole;
    bool needsStates = role ? dependsOnStates(item->facts.role) : (row->need & kStates) != 0;
    if ((needsStates && !item->statesKnown) || ((row->need & (kName | kDescription)) && !item->namesKnown))
      return std::nullopt;
    answer = fromFacts(name, item->facts, item->parentRole);
  } else if (name == ax::attribute::Children && item->children) {
    ElementList children;
    children.reserve(item->children->size());
    for (const auto& path : *item->children) children.push_back(objectElement(ObjectRef{bulk->bus(), path}, timeoutMs));
    answer = ok(std::move(children));
  } else if ((name == ax::attribute::Position || name == ax::attribute::Size) && item->extentsRead) {
    answer = name == ax::attribute::Position
                 ? globalInWalk(routed(), element.object, item->toplevel, item->position, timeoutMs)
                 : item->size;
  } else if (name == ax::attribute::Value && item->valueRead) {
    answer = item->value;
  } else if (name == ax::attribute::PlaceholderValue && item->placeholderRead) {
    answer = item->placeholder;
  } else if (name == ax::attribute::RoleDescription && item->recordRead) {
    answer = item->roleDescription;
  } else if (name == ax::attribute::Identifier && item->recordRead) {
    answer = item->identifier;
  } else if (name == ax::attribute::TitleUIElement && item->labelRead) {
    answer = item->label.isNull() ? fail(AxError::NoValue) : ok(objectElement(item->label, timeoutMs));
  }
  return answer;
}

AxResult<AttrValue> AtspiAccessibility::objectAttribute(const AtspiElement& element, const std::string& name,
                                                        int timeoutMs) {
  // A walk asks every element for these lists; AT-SPI has neither (the walk
  // then takes AXChildren): no route is looked up for them.
  if (name == ax::attribute::VisibleChildren || name == ax::attribute::VisibleRows)
    return fail(AxError::AttributeUnsupported);
  Route route = bus_.route(element.object.bus, timeoutMs);
  ObjectReader reader(route, element.object, timeoutMs);
  Facts f;
  auto facts = [&](uint32_t need) { return reader.read(need, f); };

  if (const FactAttribute* row = factAttribute(name)) {
    if (AxError e = facts(row->need); e != AxError::Success) return fail(e);
    return fromFacts(name, f, dependsOnParent(f.role) ? reader.parentRole(f) : 0);
  }
  if (name == ax::attribute::Identifier) {
    Reply reply = reader.property(kAccessible, "AccessibleId");
    if (!reply.ok()) return fail(reply.error);
    return ok(readString(firstChild(reply).get()).value_or(""));
  }
  if (name == ax::attribute::RoleDescription) {
    Reply reply = reader.call(kAccessible, "GetLocalizedRoleName");
    if (!reply.ok()) return fail(reply.error);
    return ok(readString(firstChild(reply).get()).value_or(""));
  }
  if (name == ax::attribute::Position || name == ax::attribute::Size) {
    // Toolkits assert when asked for an interface an object lacks.
    if (AxError e = facts(kStates | kInterfaces); e != AxError::Success) return fail(e);
    if (!isShown(f.states) || !(f.interfaces & iface::kComponent)) return fail(AxError::NoValue);
    Reply extents = reader.call("org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0));
    if (!extents.ok()) return fail(extents.error);
    auto frame = readExtents(firstChild(extents).get());
    if (!frame) return fail(AxError::NoValue);
    if (name == ax::attribute::Size) return ok(Size{frame->width, frame->height});
    auto offset = offsetOfObject(route, element.object, timeoutMs);
    if (!offset) return fail(AxError::NoValue);
    return ok(Point{frame->x + offset->x, frame->y + offset->y});
  }
  if (name == ax::attribute::Value) {
    if (AxError e = facts(kRole | kStates | kInterfaces); e != AxError::Success) return fail(e);
    auto call = valueCall(f, element.object, route.destination);
    if (!call) return valueFrom(f, nullptr);
    Reply reply = callSync(route.connection.get(), std::move(*call), timeoutMs);
    return valueFrom(f, &reply);
  }
  if (name == ax::attribute::PlaceholderValue) {
    if (AxError e = facts(kRole); e != AxError::Success) return fail(e);
    if (!hasPlaceholder(f)) return fail(AxError::NoValue);
    return placeholderFrom(callSync(route.connection.get(), placeholderCall(element.object, route.destination),
                                    timeoutMs));
  }
  if (name == ax::attribute::Children) {
    Reply reply = reader.call(kAccessible, "GetChildren");
    if (!reply.ok()) return fail(reply.error);
    ElementList children;
    for (const auto& ref : readRefs(firstChild(reply).get()))
      if (!ref.isNull()) children.push_back(objectElement(ref, timeoutMs));
    return ok(std::move(children));
  }
  if (name == ax::attribute::Parent) {
    if (AxError e = facts(kParent); e != AxError::Success) return fail(e);
    if (f.parent.isNull() || f.parent.bus != element.object.bus) return fail(AxError::NoValue);
    return ok(objectElement(f.parent, timeoutMs));
  }
  if (name == ax::attribute::TitleUIElement) {
    Reply reply = reader.call(kAccessible, "GetRelationSet");
    if (!reply.ok()) return fail(reply.error);
    auto label = labelledBy(reply);
    if (!label) return fail(AxError::NoValue);
    return ok(objectElement(*label, timeoutMs));
  }
  if (name == ax::attribute::DefaultButton) {
    auto found = firstDescendantIn(route, element.object, state::kIsDefault, timeoutMs);
    if (!found.ok()) return fail(found.error);
    return ok(objectElement(found.value, timeoutMs));
  }
  if (name == ax::attribute::MenuItemMarkChar) {
    if (AxError e = facts(kRole | kStates); e != AxError::Success) return fail(e);
    bool markable = f.role == role::kCheckMenuItem || f.role == role::kRadioMenuItem;
    if (!markable || !f.states.has(state::kChecked)) return fail(AxError::NoValue);
    return ok(std::string(kCheckMark));
  }
  if (name == ax::attribute::VisibleCharacterRange) {
    if (AxError e = facts(kInterfaces); e != AxError::Success) return fail(e);
    uint32_t both = iface::kText | iface::kComponent;
    if ((f.interfaces & both) != both) return fail(AxError::NoValue);
    std::vector<Reply> extra;
    std::vector<Call> calls;
    calls.push_back(objectCall(element.object, route.destination, "org.a11y.atspi.Component", "GetExtents",
                               g_variant_new("(u)", 0)));
    calls.push_back(
        objectCall(element.object, route.destination, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1)));
    reader.read(0, f, std::move(calls), &extra);
    auto frame = readExtents(firstChild(extra[0]).get());
    auto text = readString(firstChild(extra[1]).get());
    if (!frame || !text) return fail(extra[1].ok() ? AxError::NoValue : extra[1].error);
    auto offsetAt = [&](double x, double y) -> int64_t {
      Reply r = reader.call("org.a11y.atspi.Text", "GetOffsetAtPoint",
                            g_variant_new("(iiu)", static_cast<gint32>(x), static_cast<gint32>(y), 0u));
      Variant v = firstChild(r);
      if (!v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_INT32)) return -1;
      return g_variant_get_int32(v.get());
    };
    int64_t first = offsetAt(frame->x + 1, frame->y + 1);
    int64_t last = offsetAt(frame->maxX() - 1, frame->maxY() - 1);
    if (first < 0) return fail(AxError::NoValue);
    if (last < first) last = first;
    int64_t start = utf16OffsetOfCodePoint(*text, first);
    int64_t end = utf16OffsetOfCodePoint(*text, last + 1);
    return ok(Range{start, end - start});
  }
  return fail(AxError::AttributeUnsupported);
}

}  // namespace handrel::linux_desktop
