// The service's elements and their identity, the read hint, timeouts, and
// the dispatch of attribute reads by element kind.

#include "platform/linux/atspi/atspi_accessibility.h"

#include <cmath>
#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/object_reader.h"
#include "platform/linux/atspi/service_values.h"

namespace handrel::linux_desktop {

AtspiAccessibility::AtspiAccessibility(WindowMatcher windowMatcher, WindowManagerHooks hooks)
    : windowMatcher_(std::move(windowMatcher)), hooks_(std::move(hooks)) {}

AtspiAccessibility::~AtspiAccessibility() = default;

// Zero means not set. The element's own timeout wins, then the system-wide one, then the default:
// with 0 on the element and 1500 system-wide, the result is 1500.
int AtspiAccessibility::timeoutOf(const AtspiElement& element) const {
  int own = element.timeoutMs.load();
  if (own > 0) return own;
  int system = systemTimeoutMs_.load();
  return system > 0 ? system : kDefaultTimeoutMs;
}

// An application's root object becomes an application element, so that one reached through the
// tree has the same kind as one made from a process id, which equal requires. The new element
// takes over the timeout given.
ElementRef AtspiAccessibility::objectElement(const ObjectRef& object, int timeoutMs) {
  if (object.path == kRootPath) return appElementOfBus(object.bus, timeoutMs);
  auto element = std::make_shared<AtspiElement>();
  element->kind = AtspiElement::Kind::Object;
  element->object = object;
  element->timeoutMs = timeoutMs;
  return element;
}

// An unknown process is stored as 0, which makes pid ask the bus again later.
ElementRef AtspiAccessibility::appElementOfBus(const std::string& bus, int timeoutMs) {
  auto element = std::make_shared<AtspiElement>();
  element->kind = AtspiElement::Kind::Application;
  element->object = ObjectRef{bus, kRootPath};
  element->pid = bus_.pidOf(bus, timeoutMs).value_or(0);
  element->timeoutMs = timeoutMs;
  return element;
}

// Loads the bulk data at the first read that needs it, not in beginRead. Null means the caller
// must read the object itself. The pointer belongs to the walk, so it must not be used after
// walkMutex_ is released.
BulkRead* AtspiAccessibility::bulkFor(const std::string& bus, const Route& route, int timeoutMs) {
  // Called with walkMutex_ held.
  if (!walk_ || walk_->bus != bus) return nullptr;
  if (!walk_->loaded) {
    // Set before the load and whatever its result, so a load that yields nothing is not repeated
    // by each later read of the walk.
    walk_->loaded = true;
    walk_->bulk = BulkRead::load(route, bus, walk_->withContent, timeoutMs);
  }
  return walk_->bulk.get();
}

bool AtspiAccessibility::isProcessTrusted() {
  return bus_.reachableAndEnabled(kDefaultTimeoutMs);
}

// Gives an element even when the process has no application on the bus; the empty bus name then
// makes attribute reads fail with InvalidUIElement. The name is looked up once, so an application
// that joins the bus later needs a new element.
ElementRef AtspiAccessibility::applicationElement(int32_t pid) {
  auto element = std::make_shared<AtspiElement>();
  element->kind = AtspiElement::Kind::Application;
  element->object = ObjectRef{bus_.applicationOf(pid, kDefaultTimeoutMs), kRootPath};
  element->pid = pid;
  return element;
}

ElementRef AtspiAccessibility::systemWideElement() {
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
      // An absent answer means the bulk read cannot tell, and the object is asked. A present one
      // is final, even when it carries an error.
      if (auto answer = fromBulk(*e, name, timeoutMs)) return std::move(*answer);
      return objectAttribute(*e, name, timeoutMs);
  }
  return fail(AxError::Failure);
}

// An application element with a known process id answers without the bus, even if its bus name is
// empty; other elements are resolved through their bus name.
AxResult<int32_t> AtspiAccessibility::pid(const ElementRef& element) {
  const AtspiElement* e = asAtspi(element);
  if (!e || e->kind == AtspiElement::Kind::SystemWide) return {AxError::IllegalArgument, 0};
  if (e->kind == AtspiElement::Kind::Application && e->pid > 0) return {AxError::Success, e->pid};
  if (e->object.bus.empty()) return {AxError::InvalidUIElement, 0};
  auto pid = bus_.pidOf(e->object.bus, timeoutOf(*e));
  if (!pid) return {AxError::InvalidUIElement, 0};
  return {AxError::Success, *pid};
}

// Reads role, name and extents together, moves the frame to global coordinates and lets the
// matcher find the window number. An object that is not a window gives Failure, as does a missing
// matcher.
AxResult<uint32_t> AtspiAccessibility::windowOf(const AtspiElement& element, int timeoutMs) {
  if (element.kind != AtspiElement::Kind::Object || !windowMatcher_) return {AxError::Failure, 0};
  Route route = bus_.route(element.object.bus, timeoutMs);
  Facts f;
  std::vector<Reply> extra;
  std::vector<Call> calls;
  // The argument 0 asks for screen coordinates. This is the only extra call, so its reply is
  // extra[0].
  calls.push_back(objectCall(element.object, route.destination, "org.a11y.atspi.Component", "GetExtents",
                             g_variant_new("(u)", 0)));
  if (AxError error = ObjectReader(route, element.object, timeoutMs).read(kRole | kName, f, std::move(calls), &extra);
      error != AxError::Success)
    return {error, 0};
  auto frame = extra[0].ok() ? readExtents(firstChild(extra[0]).get()) : std::nullopt;
  auto owner = bus_.pidOf(element.object.bus, timeoutMs);
  // Must come before the offset is worked out, since the lines below dereference both the owner
  // and the frame.
  if (!isWindowRole(f.role) || !frame || !owner) return {AxError::Failure, 0};
  // Matched by the frame in global coordinates (a window is its own
  // top-level; an unplaced one is matched by its title).
  if (auto offset = surfaceOffset(*owner, f.name, *frame)) {
    frame->x += offset->x;
    frame->y += offset->y;
  }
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
  // Written as a negation so that NaN is refused along with negative values.
  if (!e || !(seconds >= 0)) return AxError::IllegalArgument;
  int ms = static_cast<int>(std::lround(static_cast<double>(seconds) * 1000));
  // A tiny timeout such as 0.0004 s rounds to 0 ms, which would count as not set and bring back a
  // longer fallback; 1 ms keeps it a real bound.
  if (seconds > 0 && ms == 0) ms = 1;
  if (e->kind == AtspiElement::Kind::SystemWide) systemTimeoutMs_ = ms;
  else e->timeoutMs = ms;
  return AxError::Success;
}

// Replaces any earlier walk and only notes the application and the pattern, without calling the
// bus. A root that is system-wide or has no bus name leaves no walk, so reads go to the objects
// one by one.
void AtspiAccessibility::beginRead(const ElementRef& root, platform::ReadPattern pattern) {
  const AtspiElement* e = asAtspi(root);
  std::lock_guard lock(walkMutex_);
  walk_.reset();
  if (!e || e->kind == AtspiElement::Kind::SystemWide || e->object.bus.empty()) return;
  walk_ = std::make_unique<Walk>();
  walk_->bus = e->object.bus;
  walk_->withContent = pattern == platform::ReadPattern::Observation;
}

// Drops the bulk data, so later reads see the live objects again. Harmless when no walk is open.
void AtspiAccessibility::endRead() {
  std::lock_guard lock(walkMutex_);
  walk_.reset();
}

bool AtspiAccessibility::equal(const ElementRef& a, const ElementRef& b) {
  const AtspiElement* x = asAtspi(a);
  const AtspiElement* y = asAtspi(b);
  if (!x || !y || x->kind != y->kind) return false;
  if (x->kind == AtspiElement::Kind::SystemWide) return true;
  // Two applications absent from the bus have the same empty name and root path, so their objects
  // would compare equal; the process id tells them apart. It also matches an element made before
  // the application joined the bus with one made after.
  if (x->kind == AtspiElement::Kind::Application && (x->object.bus.empty() || y->object.bus.empty()))
    return x->pid == y->pid;
  return x->object == y->object;
}

}  // namespace handrel::linux_desktop
