/*
 * Answers accessibility calls from node trees read out of a scene, and lets writes and actions
 * change those trees so that later reads see the effect. Most calls that take an element lock the
 * object and go through one resolving step, which counts the call, validates the reference and
 * charges the application's answering delay to the simulated clock. Reads prefer an attribute
 * stored on the node and otherwise compute it from the tree. Vanished nodes are only marked, never
 * deleted here, so references already handed out can still be examined and refused.
 */
#include "platform/sim/sim_accessibility.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace handrel::sim {
namespace {

using platform::AttrValue;
using platform::AxError;
using platform::AxResult;
using platform::ElementList;
using platform::ElementRef;
using platform::Number;

constexpr float kDefaultTimeoutSeconds = 6.0f;

// A reference handed out by the simulated service.
struct SimElement : platform::ElementHandle {
  // The kind decides which fields count: the system-wide element uses neither pid nor node, an
  // application only the pid, and a node both. The node pointer does not own its target.
  enum class Kind { SystemWide, Application, Node };
  Kind kind = Kind::SystemWide;
  int32_t pid = 0;
  AxNode* node = nullptr;
};

// Null for an empty reference or for a handle of another type; callers must check before using the
// result.
const SimElement* asSim(const ElementRef& element) { return dynamic_cast<const SimElement*>(element.get()); }

// Null covers a missing attribute, one that holds an error or references, and a value of another
// type, so callers need a single check.
const Number* numberIn(const SceneAttr* attr) {
  if (!attr || attr->kind != SceneAttr::Kind::Value) return nullptr;
  return std::get_if<Number>(&attr->value);
}

SceneAttr valueAttr(AttrValue value) {
  SceneAttr a;
  a.value = std::move(value);
  return a;
}

SceneAttr boolAttr(bool on) { return valueAttr(Number{on ? 1.0 : 0.0, true}); }

// Needs both position and size as plain values of the right type; with either missing the node has
// no frame and cannot be hit.
std::optional<Rect> frameOf(const AxNode& node) {
  const SceneAttr* p = node.find("AXPosition");
  const SceneAttr* s = node.find("AXSize");
  if (!p || !s || p->kind != SceneAttr::Kind::Value || s->kind != SceneAttr::Kind::Value) return std::nullopt;
  auto* point = std::get_if<Point>(&p->value);
  auto* size = std::get_if<Size>(&s->value);
  if (!point || !size) return std::nullopt;
  return Rect{point->x, point->y, size->width, size->height};
}

std::string roleOf(const AxNode& node) {
  const SceneAttr* r = node.find("AXRole");
  if (!r || r->kind != SceneAttr::Kind::Value) return "";
  auto* s = std::get_if<std::string>(&r->value);
  return s ? *s : "";
}

// A number written into a field that shows a fixed number of decimals.
std::string withDecimals(const std::string& text, int decimals) {
  double number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must parse, or it is kept as typed: with two decimals "3.14159" becomes "3.14"
  // and "5" becomes "5.00", while "12abc" stays unchanged.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return text;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, number);
  return buffer;
}

}  // namespace

// Read the error first: the remaining fields are filled in stages and may be unset after a
// failure. Success with no application means the system-wide element.
struct SimAccessibility::Target {
  AxError error = AxError::Success;
  const SimElement* element = nullptr;
  AxApp* app = nullptr;    // absent for the system-wide element
  AxNode* node = nullptr;  // the application's own node for an application element
  bool isApplication = false;
};

SimAccessibility::SimAccessibility(const Scene& scene, SimClock& clock) : clock_(clock) {
  // A scene that says nothing about permissions counts as trusted.
  trusted_ = boolOr(objectOrEmpty(scene.root, "permissions"), "accessibility", true);
  apps_ = readAxApps(arrayOrEmpty(scene.root, "apps"));
  focusedApp_ = static_cast<int32_t>(integerOr(scene.root, "front", 0));
}

// Takes no lock, so callers hold it. If two applications share a pid, the first one wins.
AxApp* SimAccessibility::app(int32_t pid) const {
  for (const auto& a : apps_)
    if (a->pid == pid) return a.get();
  return nullptr;
}

void SimAccessibility::count(const std::string& key) {
  if (counting_) ++calls_[key];
}

// Walks up through the parents, so marking a window hides everything inside it without touching
// the descendants. The time limit is inclusive: a node due at 500 microseconds is present at 499
// and gone at 500.
bool SimAccessibility::isGone(const AxNode* node) const {
  uint64_t now = clock_.nowMicros();
  for (; node; node = node->parent)
    if (node->gone || (node->goneAtMicros && *node->goneAtMicros <= now)) return true;
  return false;
}

// Makes a new handle each time, so two references to one node differ as pointers and must be
// compared with equal().
ElementRef SimAccessibility::refTo(AxNode* node) const {
  auto ref = std::make_shared<SimElement>();
  ref->kind = SimElement::Kind::Node;
  ref->pid = node->pid;
  ref->node = node;
  return ref;
}

SimAccessibility::Target SimAccessibility::resolve(const ElementRef& element, const std::string& countKey) {
  // Counted before any check, so refused calls appear in the totals too.
  count(countKey);
  Target t;
  t.element = asSim(element);
  if (!t.element) {
    t.error = AxError::IllegalArgument;
    return t;
  }
  if (!trusted_) {
    t.error = AxError::APIDisabled;
    return t;
  }
  // Must return before the delay step, which dereferences both the application and the node; the
  // system-wide element has neither.
  if (t.element->kind == SimElement::Kind::SystemWide) return t;
  // An application element can be made for any pid, so an unknown process is first noticed here.
  t.app = app(t.element->pid);
  if (!t.app) {
    t.error = AxError::InvalidUIElement;
    return t;
  }
  if (t.element->kind == SimElement::Kind::Application) {
    t.node = &t.app->application;
    t.isApplication = true;
  } else {
    t.node = t.element->node;
    // Tested before the delay moves the clock: a node already gone is refused without costing any
    // simulated time.
    if (isGone(t.node)) {
      t.error = AxError::InvalidUIElement;
      return t;
    }
  }
  t.error = answerDelay(t);
  return t;
}

// The time the application takes to answer, bounded by the messaging timeout.
AxError SimAccessibility::answerDelay(const Target& t) {
  // A delay on the node replaces the application's, even when it is zero. The timeout is the
  // node's own if positive, then the system-wide one, then the default. A delay of 7 s against the
  // default 6 s advances the clock by 6 s and fails; a delay exactly equal to the timeout fails as
  // well.
  uint64_t delay = t.node->delayMicros.value_or(t.app->delayMicros);
  if (delay == 0) return AxError::Success;
  float timeout = t.node->timeout > 0 ? t.node->timeout : systemTimeout_ > 0 ? systemTimeout_ : kDefaultTimeoutSeconds;
  // Rounding matters because the float 0.7 is slightly below 0.7: truncation would give 699999
  // microseconds instead of 700000.
  auto timeoutMicros = static_cast<uint64_t>(std::llround(static_cast<double>(timeout) * 1e6));
  if (delay >= timeoutMicros) {
    clock_.advanceMicros(timeoutMicros);
    return AxError::CannotComplete;
  }
  clock_.advanceMicros(delay);
  return AxError::Success;
}

bool SimAccessibility::isProcessTrusted() { return trusted_; }

ElementRef SimAccessibility::applicationElement(int32_t pid) {
  auto ref = std::make_shared<SimElement>();
  ref->kind = SimElement::Kind::Application;
  ref->pid = pid;
  return ref;
}

ElementRef SimAccessibility::systemWideElement() { return std::make_shared<SimElement>(); }

// Ids are looked up in the same application at each read, so the answer follows nodes that vanish.
// A single reference to a missing node gives NoValue, whereas a list drops such entries and
// succeeds, possibly empty.
AxResult<AttrValue> SimAccessibility::sceneValue(AxApp& app, const SceneAttr& attr) {
  switch (attr.kind) {
    case SceneAttr::Kind::Value:
      return {AxError::Success, attr.value};
    case SceneAttr::Kind::Error:
      return {attr.error, {}};
    case SceneAttr::Kind::Element: {
      AxNode* node = attr.ids.empty() ? nullptr : app.node(attr.ids[0]);
      if (!node || isGone(node)) return {AxError::NoValue, {}};
      return {AxError::Success, refTo(node)};
    }
    case SceneAttr::Kind::Elements: {
      ElementList list;
      for (const auto& id : attr.ids)
        if (AxNode* node = app.node(id); node && !isGone(node)) list.push_back(refTo(node));
      return {AxError::Success, std::move(list)};
    }
  }
  return {AxError::Failure, {}};
}

// Serves names that the application's own node does not store. Windows come out in the order of
// the window list, which raise() changes, so that order is also the stacking order.
AxResult<AttrValue> SimAccessibility::applicationAttribute(AxApp& app, const std::string& name) {
  auto window = [&](const std::string& id) -> AxResult<AttrValue> {
    AxNode* node = id.empty() ? nullptr : app.node(id);
    if (!node || isGone(node)) return {AxError::NoValue, {}};
    return {AxError::Success, refTo(node)};
  };
  auto windows = [&] {
    ElementList list;
    for (AxNode* w : app.windows)
      if (!isGone(w)) list.push_back(refTo(w));
    return list;
  };
  if (name == "AXWindows") return {AxError::Success, windows()};
  if (name == "AXChildren") {
    ElementList list = windows();
    // The menu bar follows the windows in the children list.
    if (app.menuBar && !isGone(app.menuBar)) list.push_back(refTo(app.menuBar));
    return {AxError::Success, std::move(list)};
  }
  if (name == "AXFocusedWindow") return window(app.focusedWindow);
  if (name == "AXMainWindow") return window(app.mainWindow);
  if (name == "AXMenuBar") {
    if (!app.menuBar || isGone(app.menuBar)) return {AxError::NoValue, {}};
    return {AxError::Success, refTo(app.menuBar)};
  }
  if (name == "AXFocusedUIElement") {
    if (!app.focusedElement || isGone(app.focusedElement)) return {AxError::NoValue, {}};
    return {AxError::Success, refTo(app.focusedElement)};
  }
  // Derived from the one shared front pid, so at most one pid reads as frontmost.
  if (name == "AXFrontmost") return {AxError::Success, Number{focusedApp_ == app.pid ? 1.0 : 0.0, true}};
  return {AxError::AttributeUnsupported, {}};
}

AxResult<AttrValue> SimAccessibility::computedAttribute(AxApp& app, AxNode& node, const std::string& name) {
  if (name == "AXChildren") {
    ElementList list;
    for (AxNode* child : node.children)
      if (!isGone(child)) list.push_back(refTo(child));
    return {AxError::Success, std::move(list)};
  }
  if (name == "AXParent") {
    // A top-level node has no parent node; its parent is the application element.
    if (node.parent) return {AxError::Success, refTo(node.parent)};
    return {AxError::Success, applicationElement(app.pid)};
  }
  return {AxError::AttributeUnsupported, {}};
}

AxResult<AttrValue> SimAccessibility::readLocked(const Target& t, const std::string& name) {
  if (!t.app) {  // the system-wide element
    if (name == "AXRole") return {AxError::Success, std::string("AXSystemWide")};
    AxApp* focused = app(focusedApp_);
    if (name == "AXFocusedApplication") {
      if (!focused) return {AxError::NoValue, {}};
      return {AxError::Success, applicationElement(focused->pid)};
    }
    // Asks the front application's computed attributes directly, so that application's delay is
    // not charged.
    if (name == "AXFocusedUIElement" && focused) return applicationAttribute(*focused, name);
    return {AxError::AttributeUnsupported, {}};
  }
  // A stored attribute takes precedence over a computed one, which lets a scene override even
  // AXChildren or make it answer with an error.
  if (const SceneAttr* given = t.node->find(name)) return sceneValue(*t.app, *given);
  if (t.isApplication) return applicationAttribute(*t.app, name);
  return computedAttribute(*t.app, *t.node, name);
}

AxResult<AttrValue> SimAccessibility::copyAttribute(const ElementRef& element, const std::string& name) {
  std::lock_guard lock(mutex_);
  Target t = resolve(element, "copy:" + name);
  if (t.error != AxError::Success) return {t.error, {}};
  return readLocked(t, name);
}

// Positions are absolute, so descendants must shift by the same offset. Moving a window from (100,
// 50) to (130, 40) takes a button at (110, 60) to (140, 50).
void SimAccessibility::moveSubtree(AxNode& node, double dx, double dy) {
  // The count test keeps the subscript from creating an empty position on nodes that have none.
  if (SceneAttr* p = node.attrs.count("AXPosition") ? &node.attrs["AXPosition"] : nullptr)
    if (auto* point = std::get_if<Point>(&p->value)) *point = Point{point->x + dx, point->y + dy};
  for (AxNode* child : node.children) moveSubtree(*child, dx, dy);
}

void SimAccessibility::focus(AxApp& app, AxNode* node) {
  // The old holder is cleared before the new one is set, so focusing the same node again leaves it
  // focused. A holder without the attribute is not given one.
  if (app.focusedElement && app.focusedElement->find("AXFocused"))
    app.focusedElement->attrs["AXFocused"] = boolAttr(false);
  app.focusedElement = node;
  if (node) node->attrs["AXFocused"] = boolAttr(true);
}

AxError SimAccessibility::setAttribute(const ElementRef& element, const std::string& name, const AttrValue& value) {
  std::lock_guard lock(mutex_);
  Target t = resolve(element, "set:" + name);
  if (t.error != AxError::Success) return t.error;
  if (!t.app) return AxError::AttributeUnsupported;
  AxNode& node = *t.node;
  // A fixed answer ends the call before anything is stored, whether it reports success or an
  // error, and is consulted ahead of the settable list.
  if (node.setAnswer) return *node.setAnswer;
  if (!node.settable.count(name)) return AxError::AttributeUnsupported;
  const Number* number = std::get_if<Number>(&value);

  if (t.isApplication) {
    // Among the application's settable names, AXFrontmost with a number is the one accepted. Zero
    // succeeds but leaves the front application as it is.
    if (name != "AXFrontmost" || !number) return AxError::IllegalArgument;
    // Dropping the stored value lets later reads compute the attribute from the front pid;
    // otherwise the stored one would hide the change.
    node.attrs.erase("AXFrontmost");
    if (number->value != 0) {
      focusedApp_ = t.app->pid;
      // Listeners run while the lock is held and after the front pid has changed.
      for (auto& listener : frontmostListeners_) listener(t.app->pid);
    }
    return AxError::Success;
  }
  if (name == "AXPosition") {
    auto* point = std::get_if<Point>(&value);
    if (!point) return AxError::IllegalArgument;
    // The offset comes from the old frame. A node lacking a position or a size has none, so it
    // alone receives the new position and its children stay put.
    auto old = frameOf(node);
    if (old) moveSubtree(node, point->x - old->x, point->y - old->y);
    else node.attrs["AXPosition"] = valueAttr(*point);
    return AxError::Success;
  }
  if (name == "AXSize") {
    if (!std::get_if<Size>(&value)) return AxError::IllegalArgument;
    node.attrs["AXSize"] = valueAttr(value);
    return AxError::Success;
  }
  if (name == "AXValue") {
    auto* text = std::get_if<std::string>(&value);
    // Text is reformatted only for nodes with a decimal count, so a read after the write can
    // differ from what was written.
    if (text && node.decimals) node.attrs["AXValue"] = valueAttr(withDecimals(*text, *node.decimals));
    else node.attrs["AXValue"] = valueAttr(value);
    return AxError::Success;
  }
  if (name == "AXFocused") {
    if (!number) return AxError::IllegalArgument;
    if (number->value != 0) focus(*t.app, &node);
    else {
      node.attrs["AXFocused"] = boolAttr(false);
      // Clearing the flag on a node that does not hold the focus leaves the real holder in place.
      if (t.app->focusedElement == &node) t.app->focusedElement = nullptr;
    }
    return AxError::Success;
  }
  // The value is stored without a type check, and reads then return it ahead of any computed
  // answer.
  node.attrs[name] = valueAttr(value);
  return AxError::Success;
}

AxResult<bool> SimAccessibility::isAttributeSettable(const ElementRef& element, const std::string& name) {
  std::lock_guard lock(mutex_);
  Target t = resolve(element, "settable:" + name);
  if (t.error != AxError::Success) return {t.error, false};
  if (!t.app) return {AxError::Success, false};
  // Reports the settable list alone; a fixed write answer on the node is not considered.
  return {AxError::Success, t.node->settable.count(name) > 0};
}

void SimAccessibility::press(AxApp& app, AxNode& node) {
  if (node.pressToggles || node.pressChecks) {
    const Number* n = numberIn(node.find("AXValue"));
    // Only a value of exactly 1 counts as on. A toggle goes from 1 to 0 and from anything else,
    // including a missing value or 2, to 1; a checking node ends at 1 every time.
    bool on = n && n->value == 1;
    node.attrs["AXValue"] = valueAttr(Number{node.pressChecks || !on ? 1.0 : 0.0, false});
  }
  if (node.pressSelects) {
    // Selection is exclusive among siblings, as with radio buttons or tabs; siblings that lack the
    // attribute are left without it.
    if (node.parent)
      for (AxNode* sibling : node.parent->children)
        if (sibling != &node && sibling->find("AXSelected")) sibling->attrs["AXSelected"] = boolAttr(false);
    node.attrs["AXSelected"] = boolAttr(true);
  }
  // Marks nodes instead of erasing them, because handles and the tree still point at them. Unknown
  // ids are ignored.
  for (const auto& id : node.pressRemoves)
    if (AxNode* gone = app.node(id)) gone->gone = true;
}

void SimAccessibility::raise(AxApp& app, AxNode& node) {
  auto it = std::find(app.windows.begin(), app.windows.end(), &node);
  // Brings the window to the front and keeps the others in order: raising C in A, B, C gives C, A,
  // B.
  if (it != app.windows.end()) std::rotate(app.windows.begin(), it, it + 1);
  app.focusedWindow = app.mainWindow = node.id;
  // Listeners are called under the lock, and get 0 when the node has no window number.
  for (auto& listener : raiseListeners_) listener(app.pid, node.windowNumber.value_or(0));
}

AxError SimAccessibility::performAction(const ElementRef& element, const std::string& action) {
  std::lock_guard lock(mutex_);
  Target t = resolve(element, "perform:" + action);
  if (t.error != AxError::Success) return t.error;
  if (!t.app || t.isApplication) return AxError::ActionUnsupported;
  AxNode& node = *t.node;
  // An action the node does not list is refused before any prepared answer is looked up.
  if (std::find(node.actions.begin(), node.actions.end(), action) == node.actions.end())
    return AxError::ActionUnsupported;
  auto answer = node.actionAnswers.find(action);
  AxError error = answer == node.actionAnswers.end() ? AxError::Success : answer->second;
  // An application that cannot complete its answer has still done the work.
  if (error == AxError::Success || error == AxError::CannotComplete) {
    if (action == "AXPress" || action == "AXPick") press(*t.app, node);
    if (action == "AXRaise") raise(*t.app, node);
  }
  return error;
}

AxResult<platform::StringList> SimAccessibility::actionNames(const ElementRef& element) {
  std::lock_guard lock(mutex_);
  Target t = resolve(element, "actions");
  if (t.error != AxError::Success) return {t.error, {}};
  // The application and system-wide elements succeed with an empty list here, although performing
  // an action on them reports it as unsupported.
  if (!t.app || t.isApplication) return {AxError::Success, {}};
  return {AxError::Success, t.node->actions};
}

// Returns the deepest node under the point within the first root that has a hit. At equal depth
// the earlier node stays, because a later one must be strictly deeper.
AxNode* SimAccessibility::hitTest(AxApp& app, Point p) {
  AxNode* best = nullptr;
  int bestDepth = -1;
  auto visit = [&](auto&& self, AxNode* node, int depth) -> void {
    if (isGone(node)) return;
    auto f = frameOf(*node);
    // The far edges are excluded: a frame from 0 with width 100 covers 99.9 but not 100, so
    // adjoining frames do not both match. Children are searched even where the point misses their
    // parent's frame.
    if (f && p.x >= f->x && p.x < f->maxX() && p.y >= f->y && p.y < f->maxY() && depth > bestDepth) {
      best = node;
      bestDepth = depth;
    }
    if (roleOf(*node) == "AXMenuBarItem") {
      const Number* selected = numberIn(node->find("AXSelected"));
      if (!selected || selected->value == 0) return;  // a closed menu shows nothing
    }
    for (AxNode* child : node->children) self(self, child, depth + 1);
  };
  // The menu bar and its open menus lie above the windows; windows are front to back.
  std::vector<AxNode*> roots;
  if (app.menuBar) roots.push_back(app.menuBar);
  roots.insert(roots.end(), app.windows.begin(), app.windows.end());
  for (AxNode* root : roots) {
    visit(visit, root, 0);
    // Stopping at the first root with a hit keeps a deeply nested node in a rear window from
    // beating a shallow one in front.
    if (best) return best;
  }
  return nullptr;
}

AxResult<ElementRef> SimAccessibility::elementAtPosition(const ElementRef& root, float x, float y) {
  std::lock_guard lock(mutex_);
  Target t = resolve(root, "at");
  if (t.error != AxError::Success) return {t.error, nullptr};
  Point p{x, y};
  std::vector<AxApp*> order;
  if (t.app) {
    // A search may start from the application or the system-wide element, not from an ordinary
    // node.
    if (!t.isApplication) return {AxError::IllegalArgument, nullptr};
    order.push_back(t.app);
  } else {
    // The front application is tried first and the rest in scene order, so it wins wherever
    // windows overlap.
    if (AxApp* front = app(focusedApp_)) order.push_back(front);
    for (const auto& a : apps_)
      if (a->pid != focusedApp_) order.push_back(a.get());
  }
  for (AxApp* a : order)
    if (AxNode* hit = hitTest(*a, p)) return {AxError::Success, refTo(hit)};
  return {AxError::NoValue, nullptr};
}

AxResult<int32_t> SimAccessibility::pid(const ElementRef& element) {
  std::lock_guard lock(mutex_);
  // Bypasses the resolving step: the pid lives in the handle, so it is answered without trust,
  // without delay and even after the node has vanished.
  count("pid");
  const SimElement* sim = asSim(element);
  if (!sim || sim->kind == SimElement::Kind::SystemWide) return {AxError::IllegalArgument, 0};
  return {AxError::Success, sim->pid};
}

AxResult<uint32_t> SimAccessibility::windowNumber(const ElementRef& element) {
  std::lock_guard lock(mutex_);
  Target t = resolve(element, "window_number");
  if (t.error != AxError::Success) return {t.error, 0};
  // An element without a window number yields Failure, distinct from the errors of the resolving
  // step.
  if (!t.node || t.isApplication || !t.node->windowNumber) return {AxError::Failure, 0};
  return {AxError::Success, *t.node->windowNumber};
}

AxError SimAccessibility::setMessagingTimeout(const ElementRef& element, float seconds) {
  std::lock_guard lock(mutex_);
  count("timeout");
  const SimElement* sim = asSim(element);
  // Zero is accepted and removes the element's own limit, since the delay step uses positive
  // timeouts only and falls through to the next one.
  if (!sim || seconds < 0) return AxError::IllegalArgument;
  if (sim->kind == SimElement::Kind::SystemWide) {
    systemTimeout_ = seconds;
  } else if (sim->kind == SimElement::Kind::Application) {
    // A timeout for an unknown pid is dropped, yet the call still succeeds.
    if (AxApp* a = app(sim->pid)) a->application.timeout = seconds;
  } else {
    sim->node->timeout = seconds;
  }
  return AxError::Success;
}

// Compares what the handles denote, as each request creates new ones. No lock is needed because
// only handle fields are read, and these stay fixed after creation. A null or foreign handle
// equals nothing, not even itself.
bool SimAccessibility::equal(const ElementRef& a, const ElementRef& b) {
  const SimElement* x = asSim(a);
  const SimElement* y = asSim(b);
  if (!x || !y || x->kind != y->kind) return false;
  switch (x->kind) {
    case SimElement::Kind::SystemWide:
      return true;
    case SimElement::Kind::Application:
      return x->pid == y->pid;
    case SimElement::Kind::Node:
      return x->node == y->node;
  }
  return false;
}

// Keys join the operation and the name, such as "copy:AXRole" or "perform:AXPress"; a few, such as
// "pid" and "at", stand alone. The lookup does not add unseen keys.
uint64_t SimAccessibility::calls(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = calls_.find(key);
  return it == calls_.end() ? 0 : it->second;
}

std::map<std::string, uint64_t> SimAccessibility::allCalls() {
  std::lock_guard lock(mutex_);
  // Returns a copy sorted by key, which stays valid after the lock is released.
  return {calls_.begin(), calls_.end()};
}

uint64_t SimAccessibility::totalCalls() {
  std::lock_guard lock(mutex_);
  uint64_t sum = 0;
  for (const auto& [key, n] : calls_) sum += n;
  return sum;
}

void SimAccessibility::resetCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// Switching counting off keeps the totals gathered so far; clearing them is a separate call.
void SimAccessibility::setCounting(bool on) {
  std::lock_guard lock(mutex_);
  counting_ = on;
}

// Looks a node up directly, with no counting, trust check or delay. It can return a node already
// marked as gone, which later calls then refuse.
ElementRef SimAccessibility::element(int32_t pid, const std::string& id) {
  std::lock_guard lock(mutex_);
  AxApp* a = app(pid);
  AxNode* node = a ? a->node(id) : nullptr;
  return node ? refTo(node) : nullptr;
}

// Affects the whole subtree, since presence is judged through the ancestors.
void SimAccessibility::vanish(int32_t pid, const std::string& id) {
  std::lock_guard lock(mutex_);
  AxApp* a = app(pid);
  if (AxNode* node = a ? a->node(id) : nullptr) node->gone = true;
}

// Gives the value stored for this element, not the effective limit: the system-wide and default
// fallbacks are not applied.
float SimAccessibility::messagingTimeout(const ElementRef& element) {
  std::lock_guard lock(mutex_);
  const SimElement* sim = asSim(element);
  if (!sim) return 0;
  if (sim->kind == SimElement::Kind::SystemWide) return systemTimeout_;
  if (sim->kind == SimElement::Kind::Application) {
    AxApp* a = app(sim->pid);
    return a ? a->application.timeout : 0;
  }
  return sim->node->timeout;
}

// Listeners accumulate and are called in the order they were added.
void SimAccessibility::onRaise(std::function<void(int32_t, uint32_t)> listener) {
  std::lock_guard lock(mutex_);
  raiseListeners_.push_back(std::move(listener));
}

void SimAccessibility::onFrontmost(std::function<void(int32_t)> listener) {
  std::lock_guard lock(mutex_);
  frontmostListeners_.push_back(std::move(listener));
}

int32_t SimAccessibility::focusedApplication() {
  std::lock_guard lock(mutex_);
  return focusedApp_;
}

}  // namespace handrel::sim
