#include "platform/linux/atspi/atspi_accessibility.h"

#include <cmath>
#include <cstdlib>

#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/object_values.h"
#include "platform/linux/atspi/text_offsets.h"
#include "text/utf16.h"

namespace handrel::atspi {
namespace {

namespace ax = platform::ax;

using platform::AttrValue;
using platform::AxError;
using platform::AxResult;
using platform::ElementList;
using platform::ElementRef;
using platform::Number;

constexpr int kDefaultTimeoutMs = 6000;
constexpr auto kWalkLifetime = std::chrono::seconds(5);
constexpr int kHitHops = 64;
constexpr int kSearchDepth = 40;  // levels below the root a walk for a state reads
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kCheckMark = "\u2713";

const AtspiElement* asAtspi(const ElementRef& element) { return dynamic_cast<const AtspiElement*>(element.get()); }

AxResult<AttrValue> fail(AxError error) { return {error, {}}; }
AxResult<AttrValue> ok(AttrValue value) { return {AxError::Success, std::move(value)}; }
AxResult<AttrValue> boolean(bool on) { return ok(Number{on ? 1.0 : 0.0, true}); }
AxResult<AttrValue> textOrNone(const std::string& text) {
  return text.empty() ? fail(AxError::NoValue) : ok(text);
}

// Which facts a live read needs.
enum Need : uint32_t {
  kRole = 1,
  kStates = 2,
  kInterfaces = 4,
  kName = 8,
  kDescription = 16,
  kParent = 32,
  kIndex = 64,
};

// A match rule for Collection.GetMatches: objects in all of `states`.
GVariant* statesRule(std::initializer_list<uint32_t> states) {
  uint64_t bits = 0;
  for (uint32_t s : states) bits |= uint64_t{1} << s;
  GVariantBuilder words;
  g_variant_builder_init(&words, G_VARIANT_TYPE("ai"));
  g_variant_builder_add(&words, "i", static_cast<gint32>(bits & 0xffffffffu));
  g_variant_builder_add(&words, "i", static_cast<gint32>(bits >> 32));
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  GVariantBuilder roles;
  g_variant_builder_init(&roles, G_VARIANT_TYPE("ai"));
  GVariantBuilder interfaces;
  g_variant_builder_init(&interfaces, G_VARIANT_TYPE("as"));
  // An empty list matches under "all" (under "any" it matches nothing).
  constexpr gint32 kMatchAll = 1;
  return g_variant_new("(aiia{ss}iaiiasib)", &words, kMatchAll, &attributes, kMatchAll, &roles, kMatchAll,
                       &interfaces, kMatchAll, FALSE);
}

// The parameters of Collection.GetMatches: the first match, in tree order,
// among all descendants.
GVariant* matchesCall(GVariant* rule) {
  constexpr guint32 kSortCanonical = 1;
  return g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, kSortCanonical, 1, TRUE);
}

}  // namespace

// The bulk read of the walk in progress.
struct AtspiAccessibility::Walk {
  std::string bus;           // the application walked
  bool fromApplication = false;  // an observation: frames and values are read in bulk too
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::unique_ptr<BulkRead> bulk;
  bool loaded = false;
};

// Live reads of one object's facts, pipelined.
class AtspiAccessibility::Reader {
 public:
  Reader(const Route& route, const ObjectRef& object, int timeoutMs)
      : route_(route), object_(object), timeoutMs_(timeoutMs) {}

  // Reads the facts named by `need`, plus the extra calls given; replies of
  // the extra calls come back in `extra`.
  AxError read(uint32_t need, Facts& facts, std::vector<Call> extraCalls = {}, std::vector<Reply>* extra = nullptr) {
    CallBatch batch(route_.connection.get());
    const std::string& d = route_.destination;
    std::optional<size_t> role, states, interfaces, name, description, parent, index;
    if (need & kRole) role = batch.add(objectCall(object_, d, kAccessible, "GetRole"));
    if (need & kStates) states = batch.add(objectCall(object_, d, kAccessible, "GetState"));
    if (need & kInterfaces) interfaces = batch.add(objectCall(object_, d, kAccessible, "GetInterfaces"));
    if (need & kName) name = batch.add(propertyGet(object_, d, kAccessible, "Name"));
    if (need & kDescription) description = batch.add(propertyGet(object_, d, kAccessible, "Description"));
    if (need & kParent) parent = batch.add(propertyGet(object_, d, kAccessible, "Parent"));
    if (need & kIndex) index = batch.add(objectCall(object_, d, kAccessible, "GetIndexInParent"));
    size_t firstExtra = batch.size();
    for (auto& call : extraCalls) batch.add(std::move(call));
    auto replies = batch.run(timeoutMs_);
    if (extra) extra->assign(std::make_move_iterator(replies.begin() + static_cast<long>(firstExtra)),
                             std::make_move_iterator(replies.end()));
    AxError error = AxError::Success;
    auto take = [&](std::optional<size_t> at) -> Variant {
      if (!at) return nullptr;
      if (!replies[*at].ok()) {
        if (error == AxError::Success) error = replies[*at].error;
        return nullptr;
      }
      return firstChild(replies[*at]);
    };
    if (Variant v = take(role); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32))
      facts.role = g_variant_get_uint32(v.get());
    if (Variant v = take(states)) facts.states = readStates(v.get()).value_or(StateSet{});
    if (Variant v = take(interfaces)) facts.interfaces = iface::fromNames(v.get());
    if (Variant v = take(name)) facts.name = readString(v.get()).value_or("");
    if (Variant v = take(description)) facts.description = readString(v.get()).value_or("");
    if (Variant v = take(parent)) facts.parent = readRef(v.get()).value_or(ObjectRef{});
    if (Variant v = take(index); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_INT32))
      facts.indexInParent = g_variant_get_int32(v.get());
    return error;
  }

  Reply call(const char* interface, const char* method, GVariant* parameters = nullptr) {
    return callSync(route_.connection.get(), objectCall(object_, route_.destination, interface, method, parameters),
                    timeoutMs_);
  }
  Reply property(const char* interface, const char* name) {
    return callSync(route_.connection.get(), propertyGet(object_, route_.destination, interface, name), timeoutMs_);
  }

  // The parent's role (0 when it cannot be read).
  uint32_t parentRole(const Facts& facts) {
    if (facts.parent.isNull()) return 0;
    Facts parent;
    Reader(route_, facts.parent, timeoutMs_).read(kRole, parent);
    return parent.role;
  }

 private:
  const Route& route_;
  ObjectRef object_;
  int timeoutMs_;
};

AtspiAccessibility::AtspiAccessibility(WindowMatcher windowMatcher, WindowManagerHooks hooks)
    : windowMatcher_(std::move(windowMatcher)), hooks_(std::move(hooks)) {}

AtspiAccessibility::~AtspiAccessibility() = default;

int AtspiAccessibility::timeoutOf(const AtspiElement& element) const {
  int own = element.timeoutMs.load();
  if (own > 0) return own;
  int system = systemTimeoutMs_.load();
  return system > 0 ? system : kDefaultTimeoutMs;
}

ElementRef AtspiAccessibility::objectElement(const ObjectRef& object, int timeoutMs) {
  if (object.path == kRootPath) return appElementOfBus(object.bus, timeoutMs);
  auto element = std::make_shared<AtspiElement>();
  element->kind = AtspiElement::Kind::Object;
  element->object = object;
  element->timeoutMs = timeoutMs;
  return element;
}

ElementRef AtspiAccessibility::appElementOfBus(const std::string& bus, int timeoutMs) {
  auto element = std::make_shared<AtspiElement>();
  element->kind = AtspiElement::Kind::Application;
  element->object = ObjectRef{bus, kRootPath};
  element->pid = bus_.pidOf(bus, timeoutMs).value_or(0);
  element->timeoutMs = timeoutMs;
  return element;
}

void AtspiAccessibility::endWalk() {
  std::lock_guard lock(walkMutex_);
  walk_.reset();
}

BulkRead* AtspiAccessibility::bulkFor(const std::string& bus, const Route& route, int timeoutMs) {
  // Called with walkMutex_ held.
  if (!walk_ || walk_->bus != bus) return nullptr;
  if (std::chrono::steady_clock::now() - walk_->start > kWalkLifetime) {
    walk_.reset();
    return nullptr;
  }
  if (!walk_->loaded) {
    walk_->loaded = true;
    walk_->bulk = BulkRead::load(route, bus, walk_->fromApplication, timeoutMs);
  }
  return walk_->bulk.get();
}

bool AtspiAccessibility::isProcessTrusted() {
  endWalk();
  return bus_.reachableAndEnabled(kDefaultTimeoutMs);
}

ElementRef AtspiAccessibility::applicationElement(int32_t pid) {
  endWalk();
  auto element = std::make_shared<AtspiElement>();
  element->kind = AtspiElement::Kind::Application;
  element->object = ObjectRef{bus_.applicationOf(pid, kDefaultTimeoutMs), kRootPath};
  element->pid = pid;
  return element;
}

ElementRef AtspiAccessibility::systemWideElement() {
  endWalk();
  return std::make_shared<AtspiElement>();
}

AxResult<AttrValue> AtspiAccessibility::copyAttribute(const ElementRef& element, const std::string& name) {
  const AtspiElement* e = asAtspi(element);
  if (!e) return fail(AxError::IllegalArgument);
  int timeoutMs = timeoutOf(*e);
  switch (e->kind) {
    case AtspiElement::Kind::SystemWide:
      return systemAttribute(name, timeoutMs);
    case AtspiElement::Kind::Application:
      if (e->object.bus.empty()) return fail(AxError::InvalidUIElement);
      return applicationAttribute(*e, name, timeoutMs);
    case AtspiElement::Kind::Object:
      if (auto answer = fromBulk(*e, name, timeoutMs)) return std::move(*answer);
      return objectAttribute(*e, name, timeoutMs);
  }
  return fail(AxError::Failure);
}

AxResult<AttrValue> AtspiAccessibility::systemAttribute(const std::string& name, int timeoutMs) {
  if (name == ax::attribute::Role) return ok(std::string(ax::role::SystemWide));
  if (name != ax::attribute::FocusedApplication && name != ax::attribute::FocusedUIElement)
    return fail(AxError::AttributeUnsupported);
  int32_t active = hooks_.activePid ? hooks_.activePid() : 0;
  std::string bus = bus_.applicationOf(active, timeoutMs);
  if (bus.empty()) return fail(AxError::NoValue);
  if (name == ax::attribute::FocusedApplication) return ok(appElementOfBus(bus, timeoutMs));
  auto focused = focusedIn(ObjectRef{bus, kRootPath}, timeoutMs);
  if (!focused.ok()) return fail(focused.error);
  return ok(focused.value);
}

AxResult<ElementList> AtspiAccessibility::windowsOf(const AtspiElement& app, bool activeOnly, int timeoutMs) {
  Route route = bus_.route(app.object.bus, timeoutMs);
  Reply children = Reader(route, app.object, timeoutMs).call(kAccessible, "GetChildren");
  if (!children.ok()) return {children.error, {}};
  auto refs = readRefs(firstChild(children).get());
  CallBatch batch(route.connection.get());
  for (const auto& ref : refs) {
    batch.add(objectCall(ref, route.destination, kAccessible, "GetRole"));
    batch.add(objectCall(ref, route.destination, kAccessible, "GetState"));
  }
  auto replies = batch.run(timeoutMs);
  ElementList windows;
  for (size_t k = 0; k < refs.size(); ++k) {
    Variant role = firstChild(replies[2 * k]);
    auto states = readStates(firstChild(replies[2 * k + 1]).get());
    if (!role || !g_variant_is_of_type(role.get(), G_VARIANT_TYPE_UINT32) || !states) continue;
    if (!isWindowRole(g_variant_get_uint32(role.get()))) continue;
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

AxResult<ObjectRef> AtspiAccessibility::firstDescendantIn(const Route& route, const ObjectRef& root, uint32_t wanted,
                                                          int timeoutMs) {
  Reply reply = Reader(route, root, timeoutMs)
                    .call("org.a11y.atspi.Collection", "GetMatches", matchesCall(statesRule({wanted})));
  if (reply.ok()) {
    auto refs = readRefs(firstChild(reply).get());
    if (refs.empty() || refs.front().isNull()) return {AxError::NoValue, {}};
    return {AxError::Success, refs.front()};
  }
  if (reply.error == AxError::CannotComplete) return {reply.error, {}};
  // No Collection (Qt 5, which answers "no such object" for an interface it
  // lacks): walk the objects shown, level by level, each level in one
  // pipelined round, and keep the first in tree order (the smallest path of
  // child indexes).
  struct Node {
    ObjectRef ref;
    std::vector<size_t> place;
  };
  std::vector<Node> level = {{root, {}}};
  std::optional<Node> best;
  size_t seen = 0;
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
      if (depth == 0 && !replies[0].ok()) return {replies[0].error, {}};
      auto states = readStates(firstChild(replies[2 * k]).get());
      if (!states) continue;
      if (depth > 0 && states->has(wanted) && (!best || level[k].place < best->place)) best = level[k];
      if (depth > 0 && !states->has(state::kShowing)) continue;
      auto children = readRefs(firstChild(replies[2 * k + 1]).get());
      for (size_t c = 0; c < children.size(); ++c) {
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

AxResult<AttrValue> AtspiAccessibility::applicationAttribute(const AtspiElement& app, const std::string& name,
                                                             int timeoutMs) {
  if (name == ax::attribute::Role) return ok(std::string(ax::role::Application));
  if (name == ax::attribute::Title) {
    Route route = bus_.route(app.object.bus, timeoutMs);
    Reply reply = Reader(route, app.object, timeoutMs).property(kAccessible, "Name");
    if (!reply.ok()) return fail(reply.error);
    return ok(readString(firstChild(reply).get()).value_or(""));
  }
  if (name == ax::attribute::Windows || name == ax::attribute::Children) {
    auto windows = windowsOf(app, false, timeoutMs);
    if (!windows.ok()) return fail(windows.error);
    return ok(std::move(windows.value));
  }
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
  if (name == ax::attribute::Frontmost)
    return boolean(hooks_.activePid && app.pid > 0 && hooks_.activePid() == app.pid);
  return fail(AxError::AttributeUnsupported);
}

std::optional<AxResult<AttrValue>> AtspiAccessibility::fromBulk(const AtspiElement& element, const std::string& name,
                                                                int timeoutMs) {
  std::lock_guard lock(walkMutex_);
  if (!walk_ || walk_->bus != element.object.bus) return std::nullopt;
  Route route = bus_.route(element.object.bus, timeoutMs);
  BulkRead* bulk = bulkFor(element.object.bus, route, timeoutMs);
  if (!bulk) return std::nullopt;
  // A walk reads an element's role first: that is when its subtree is read.
  BulkRead::Item* item =
      name == ax::attribute::Role ? bulk->cover(route, element.object.path, timeoutMs)
                                  : bulk->find(element.object.path);
  if (!item || !item->subtreeRead || !item->factsKnown || item->served.count(name)) return std::nullopt;
  // A search reads the subrole of a match first, when it builds its record.
  if (!bulk->withContent() && name == ax::attribute::Subrole && !item->recordRead)
    bulk->readRecord(route, element.object.path, *item, timeoutMs);
  const Facts& f = item->facts;
  std::optional<AxResult<AttrValue>> answer;
  if (name == ax::attribute::Role || name == ax::attribute::Subrole) {
    MappedRole mapped = mapRole(f.role, f.states, item->parentRole);
    answer = name == ax::attribute::Role ? ok(mapped.role) : textOrNone(mapped.subrole);
  } else if (name == ax::attribute::Title) {
    answer = ok(f.name);
  } else if (name == ax::attribute::Description) {
    answer = ok(f.description);
  } else if (name == ax::attribute::Enabled || name == ax::attribute::Focused || name == ax::attribute::Selected) {
    uint32_t s = name == ax::attribute::Enabled   ? state::kEnabled
                 : name == ax::attribute::Focused ? state::kFocused
                                                  : state::kSelected;
    answer = boolean(f.states.has(s));
  } else if (name == ax::attribute::Children && item->children) {
    ElementList children;
    for (const auto& path : *item->children) children.push_back(objectElement(ObjectRef{bulk->bus(), path}, timeoutMs));
    answer = ok(std::move(children));
  } else if ((name == ax::attribute::Position || name == ax::attribute::Size) && item->extentsRead) {
    answer = name == ax::attribute::Position ? item->position : item->size;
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
  if (answer) item->served.insert(name);
  return answer;
}

AxResult<AttrValue> AtspiAccessibility::objectAttribute(const AtspiElement& element, const std::string& name,
                                                        int timeoutMs) {
  Route route = bus_.route(element.object.bus, timeoutMs);
  Reader reader(route, element.object, timeoutMs);
  Facts f;
  auto facts = [&](uint32_t need) { return reader.read(need, f); };

  if (name == ax::attribute::Role || name == ax::attribute::Subrole) {
    if (AxError e = facts(kRole | kStates | kParent); e != AxError::Success) return fail(e);
    MappedRole mapped = mapRole(f.role, f.states, dependsOnParent(f.role) ? reader.parentRole(f) : 0);
    return name == ax::attribute::Role ? ok(mapped.role) : textOrNone(mapped.subrole);
  }
  if (name == ax::attribute::Title || name == ax::attribute::Description || name == ax::attribute::Identifier) {
    const char* property = name == ax::attribute::Title         ? "Name"
                           : name == ax::attribute::Description ? "Description"
                                                                : "AccessibleId";
    Reply reply = reader.property(kAccessible, property);
    if (!reply.ok()) return fail(reply.error);
    return ok(readString(firstChild(reply).get()).value_or(""));
  }
  if (name == ax::attribute::RoleDescription) {
    Reply reply = reader.call(kAccessible, "GetLocalizedRoleName");
    if (!reply.ok()) return fail(reply.error);
    return ok(readString(firstChild(reply).get()).value_or(""));
  }
  if (name == ax::attribute::Enabled || name == ax::attribute::Focused || name == ax::attribute::Selected) {
    if (AxError e = facts(kStates); e != AxError::Success) return fail(e);
    uint32_t s = name == ax::attribute::Enabled   ? state::kEnabled
                 : name == ax::attribute::Focused ? state::kFocused
                                                  : state::kSelected;
    return boolean(f.states.has(s));
  }
  if (name == ax::attribute::Position || name == ax::attribute::Size) {
    Reply reply = reader.call("org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0));
    if (!reply.ok()) return fail(reply.error);
    auto frame = readExtents(firstChild(reply).get());
    if (!frame) return fail(AxError::NoValue);
    if (name == ax::attribute::Position) return ok(Point{frame->x, frame->y});
    return ok(Size{frame->width, frame->height});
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

AxError AtspiAccessibility::setAttribute(const ElementRef& element, const std::string& name, const AttrValue& value) {
  endWalk();
  const AtspiElement* e = asAtspi(element);
  if (!e) return AxError::IllegalArgument;
  if (e->kind != AtspiElement::Kind::Object) return AxError::AttributeUnsupported;
  int timeoutMs = timeoutOf(*e);
  Route route = bus_.route(e->object.bus, timeoutMs);
  Reader reader(route, e->object, timeoutMs);
  auto succeeded = [](const Reply& reply) {
    if (!reply.ok()) return reply.error;
    Variant v = firstChild(reply);
    bool done = !v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(v.get());
    return done ? AxError::Success : AxError::Failure;
  };
  const Number* number = std::get_if<Number>(&value);

  if (name == ax::attribute::Value) {
    Facts f;
    if (AxError error = reader.read(kRole | kInterfaces, f); error != AxError::Success) return error;
    if (f.interfaces & iface::kValue) {
      double target = 0;
      if (number) {
        target = number->value;
      } else if (auto* text = std::get_if<std::string>(&value)) {
        char* end = nullptr;
        target = std::strtod(text->c_str(), &end);
        if (text->empty() || *end != '\0') return AxError::IllegalArgument;
      } else {
        return AxError::IllegalArgument;
      }
      return succeeded(callSync(route.connection.get(),
                                Call{route.destination, e->object.path, "org.freedesktop.DBus.Properties", "Set",
                                     g_variant_new("(ssv)", "org.a11y.atspi.Value", "CurrentValue",
                                                   g_variant_new_double(target))},
                                timeoutMs));
    }
    auto* text = std::get_if<std::string>(&value);
    if (!text) return AxError::IllegalArgument;
    if (!(f.interfaces & iface::kEditableText)) return AxError::AttributeUnsupported;
    return succeeded(
        reader.call("org.a11y.atspi.EditableText", "SetTextContents", g_variant_new("(s)", text->c_str())));
  }
  if (name == ax::attribute::Focused) {
    if (!number) return AxError::IllegalArgument;
    if (number->value == 0) return AxError::AttributeUnsupported;
    return succeeded(reader.call("org.a11y.atspi.Component", "GrabFocus"));
  }
  if (name == ax::attribute::Selected) {
    if (!number) return AxError::IllegalArgument;
    Facts f;
    if (AxError error = reader.read(kParent | kIndex, f); error != AxError::Success) return error;
    if (f.parent.isNull() || f.indexInParent < 0) return AxError::AttributeUnsupported;
    return succeeded(Reader(route, f.parent, timeoutMs)
                         .call("org.a11y.atspi.Selection", number->value != 0 ? "SelectChild" : "DeselectChild",
                               g_variant_new("(i)", f.indexInParent)));
  }
  if (name == ax::attribute::Position || name == ax::attribute::Size) {
    if (!hooks_.moveWindow) return AxError::AttributeUnsupported;
    auto window = windowOf(*e, timeoutMs);
    if (!window.ok()) return AxError::AttributeUnsupported;
    std::optional<Point> position;
    std::optional<Size> size;
    if (auto* p = std::get_if<Point>(&value); p && name == ax::attribute::Position) position = *p;
    else if (auto* s = std::get_if<Size>(&value); s && name == ax::attribute::Size) size = *s;
    else return AxError::IllegalArgument;
    return hooks_.moveWindow(window.value, position, size) ? AxError::Success : AxError::Failure;
  }
  return AxError::AttributeUnsupported;
}

AxResult<bool> AtspiAccessibility::isAttributeSettable(const ElementRef& element, const std::string& name) {
  endWalk();
  const AtspiElement* e = asAtspi(element);
  if (!e) return {AxError::IllegalArgument, false};
  if (e->kind != AtspiElement::Kind::Object) return {AxError::Success, false};
  int timeoutMs = timeoutOf(*e);
  Route route = bus_.route(e->object.bus, timeoutMs);
  Reader reader(route, e->object, timeoutMs);
  Facts f;
  if (AxError error = reader.read(kRole | kStates | kInterfaces, f); error != AxError::Success) return {error, false};
  bool settable = false;
  if (name == ax::attribute::Value) {
    settable = ((f.interfaces & iface::kEditableText) && f.states.has(state::kEditable)) ||
               ((f.interfaces & iface::kValue) && f.states.has(state::kEnabled) && !f.states.has(state::kReadOnly));
  } else if (name == ax::attribute::Focused) {
    settable = f.states.has(state::kFocusable);
  } else if (name == ax::attribute::Selected) {
    settable = f.states.has(state::kSelectable);
  } else if (name == ax::attribute::Position || name == ax::attribute::Size) {
    settable = hooks_.moveWindow && isWindowRole(f.role) && windowOf(*e, timeoutMs).ok();
  }
  return {AxError::Success, settable};
}

AxError AtspiAccessibility::performAction(const ElementRef& element, const std::string& action) {
  endWalk();
  const AtspiElement* e = asAtspi(element);
  if (!e) return AxError::IllegalArgument;
  if (e->kind != AtspiElement::Kind::Object) return AxError::ActionUnsupported;
  int timeoutMs = timeoutOf(*e);
  if (action == ax::action::Raise) {
    if (!hooks_.raiseWindow) return AxError::ActionUnsupported;
    auto window = windowOf(*e, timeoutMs);
    if (!window.ok()) return AxError::ActionUnsupported;
    return hooks_.raiseWindow(window.value) ? AxError::Success : AxError::Failure;
  }
  Route route = bus_.route(e->object.bus, timeoutMs);
  Reader reader(route, e->object, timeoutMs);
  Reply actions = reader.call("org.a11y.atspi.Action", "GetActions");
  if (!actions.ok()) return actions.error == AxError::AttributeUnsupported ? AxError::ActionUnsupported : actions.error;
  std::vector<std::string> names;
  Variant list = firstChild(actions);
  if (list && g_variant_is_of_type(list.get(), G_VARIANT_TYPE("a(sss)"))) {
    GVariantIter iter;
    g_variant_iter_init(&iter, list.get());
    const char *name, *description, *keys;
    while (g_variant_iter_next(&iter, "(&s&s&s)", &name, &description, &keys)) names.emplace_back(name);
  }
  int index = atspiActionIndex(names, action);
  if (index < 0) return AxError::ActionUnsupported;
  Reply done = reader.call("org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", index));
  if (!done.ok()) return done.error;
  Variant v = firstChild(done);
  return !v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(v.get())
             ? AxError::Success
             : AxError::Failure;
}

AxResult<platform::StringList> AtspiAccessibility::actionNames(const ElementRef& element) {
  endWalk();
  const AtspiElement* e = asAtspi(element);
  if (!e) return {AxError::IllegalArgument, {}};
  if (e->kind != AtspiElement::Kind::Object) return {AxError::Success, {}};
  int timeoutMs = timeoutOf(*e);
  Route route = bus_.route(e->object.bus, timeoutMs);
  Reader reader(route, e->object, timeoutMs);
  Facts f;
  std::vector<Reply> extra;
  std::vector<Call> calls;
  calls.push_back(objectCall(e->object, route.destination, "org.a11y.atspi.Action", "GetActions"));
  if (AxError error = reader.read(kRole, f, std::move(calls), &extra); error != AxError::Success) return {error, {}};
  std::vector<std::string> names;
  Variant list = firstChild(extra[0]);
  if (list && g_variant_is_of_type(list.get(), G_VARIANT_TYPE("a(sss)"))) {
    GVariantIter iter;
    g_variant_iter_init(&iter, list.get());
    const char *name, *description, *keys;
    while (g_variant_iter_next(&iter, "(&s&s&s)", &name, &description, &keys)) names.emplace_back(name);
  }
  platform::StringList translated = translateActions(names);
  if (isWindowRole(f.role) && hooks_.raiseWindow) translated.push_back(ax::action::Raise);
  return {AxError::Success, std::move(translated)};
}

AxResult<ElementRef> AtspiAccessibility::deepestAt(const ObjectRef& top, Point p, int timeoutMs) {
  Route route = bus_.route(top.bus, timeoutMs);
  ObjectRef current = top;
  // GetAccessibleAtPoint answers with a direct child only: descend until it
  // gives nothing deeper.
  for (int hop = 0; hop < kHitHops; ++hop) {
    Reply reply = Reader(route, current, timeoutMs)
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
  endWalk();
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
    auto tops = readRefs(firstChild(Reader(route, app, timeoutMs).call(kAccessible, "GetChildren")).get());
    CallBatch batch(route.connection.get());
    for (const auto& ref : tops) {
      batch.add(objectCall(ref, route.destination, kAccessible, "GetRole"));
      batch.add(objectCall(ref, route.destination, kAccessible, "GetState"));
      batch.add(objectCall(ref, route.destination, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0)));
    }
    auto replies = batch.run(timeoutMs);
    const ObjectRef* best = nullptr;
    int bestRank = -1;
    for (size_t k = 0; k < tops.size(); ++k) {
      Variant roleValue = firstChild(replies[3 * k]);
      auto states = readStates(firstChild(replies[3 * k + 1]).get());
      auto frame = readExtents(firstChild(replies[3 * k + 2]).get());
      if (!roleValue || !states || !frame || !states->has(state::kShowing)) continue;
      if (p.x < frame->x || p.y < frame->y || p.x >= frame->maxX() || p.y >= frame->maxY()) continue;
      uint32_t r = g_variant_get_uint32(roleValue.get());
      bool matchesTop = topFrame && std::fabs(frame->x - topFrame->x) < 2 && std::fabs(frame->y - topFrame->y) < 2 &&
                        std::fabs(frame->width - topFrame->width) < 2 &&
                        std::fabs(frame->height - topFrame->height) < 2;
      int rank = r == role::kWindow ? 3 : matchesTop ? 2 : states->has(state::kActive) ? 1 : 0;
      if (rank > bestRank) {
        best = &tops[k];
        bestRank = rank;
      }
    }
    if (best) return deepestAt(*best, p, timeoutMs);
  }
  return {AxError::NoValue, nullptr};
}

AxResult<int32_t> AtspiAccessibility::pid(const ElementRef& element) {
  const AtspiElement* e = asAtspi(element);
  if (!e || e->kind == AtspiElement::Kind::SystemWide) return {AxError::IllegalArgument, 0};
  if (e->kind == AtspiElement::Kind::Application && e->pid > 0) return {AxError::Success, e->pid};
  if (e->object.bus.empty()) return {AxError::InvalidUIElement, 0};
  auto pid = bus_.pidOf(e->object.bus, timeoutOf(*e));
  if (!pid) return {AxError::InvalidUIElement, 0};
  return {AxError::Success, *pid};
}

AxResult<uint32_t> AtspiAccessibility::windowOf(const AtspiElement& element, int timeoutMs) {
  if (element.kind != AtspiElement::Kind::Object || !windowMatcher_) return {AxError::Failure, 0};
  Route route = bus_.route(element.object.bus, timeoutMs);
  Facts f;
  std::vector<Reply> extra;
  std::vector<Call> calls;
  calls.push_back(objectCall(element.object, route.destination, "org.a11y.atspi.Component", "GetExtents",
                             g_variant_new("(u)", 0)));
  if (AxError error = Reader(route, element.object, timeoutMs).read(kRole | kName, f, std::move(calls), &extra);
      error != AxError::Success)
    return {error, 0};
  auto frame = extra[0].ok() ? readExtents(firstChild(extra[0]).get()) : std::nullopt;
  auto owner = bus_.pidOf(element.object.bus, timeoutMs);
  if (!isWindowRole(f.role) || !frame || !owner) return {AxError::Failure, 0};
  // The title settles it while the application has not yet heard that its
  // window moved (its frame is then the old one).
  uint32_t number = windowMatcher_(*owner, *frame, f.name);
  if (number == 0) return {AxError::Failure, 0};
  return {AxError::Success, number};
}

AxResult<uint32_t> AtspiAccessibility::windowNumber(const ElementRef& element) {
  const AtspiElement* e = asAtspi(element);
  if (!e) return {AxError::IllegalArgument, 0};
  return windowOf(*e, timeoutOf(*e));
}

AxError AtspiAccessibility::setMessagingTimeout(const ElementRef& element, float seconds) {
  const AtspiElement* e = asAtspi(element);
  if (!e || !(seconds >= 0)) return AxError::IllegalArgument;
  int ms = static_cast<int>(std::lround(static_cast<double>(seconds) * 1000));
  if (seconds > 0 && ms == 0) ms = 1;
  if (e->kind == AtspiElement::Kind::SystemWide) {
    systemTimeoutMs_ = ms;
    endWalk();
    return AxError::Success;
  }
  e->timeoutMs = ms;
  // A timeout set on an application or an element begins a walk of its tree.
  std::lock_guard lock(walkMutex_);
  walk_.reset();
  if (!e->object.bus.empty()) {
    walk_ = std::make_unique<Walk>();
    walk_->bus = e->object.bus;
    walk_->fromApplication = e->kind == AtspiElement::Kind::Application;
  }
  return AxError::Success;
}

bool AtspiAccessibility::equal(const ElementRef& a, const ElementRef& b) {
  const AtspiElement* x = asAtspi(a);
  const AtspiElement* y = asAtspi(b);
  if (!x || !y || x->kind != y->kind) return false;
  if (x->kind == AtspiElement::Kind::SystemWide) return true;
  if (x->kind == AtspiElement::Kind::Application && (x->object.bus.empty() || y->object.bus.empty()))
    return x->pid == y->pid;
  return x->object == y->object;
}

}  // namespace handrel::atspi
