// The service's actions on objects: "AXRaise" through the window manager,
// the others through the Action interface by the toolkit's own names.

#include "platform/linux/atspi/atspi_accessibility.h"

#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/object_actions.h"
#include "platform/linux/atspi/object_reader.h"
#include "platform/linux/atspi/service_values.h"
#include "platform/linux/atspi/settle.h"

namespace handrel::linux_desktop {

namespace {

// The check state as a number (0, 1, or 2 for mixed).
int checkState(StateSet states) {
  return states.has(state::kIndeterminate) ? 2 : states.has(state::kChecked) ? 1 : 0;
}

// After a press of a check box, radio button or toggle: waits until its check
// state differs from `before` (an asynchronous toolkit shows it later).
void awaitStateChange(const Route& route, const ObjectRef& object, StateSet before, int timeoutMs) {
  awaitSettled(
      [&] {
        Facts now;
        AxError error = ObjectReader(route, object, timeoutMs).read(kStates, now);
        return error != AxError::Success || checkState(now.states) != checkState(before);
      },
      timeoutMs);
}

}  // namespace

AxError AtspiAccessibility::performAction(const ElementRef& element, const std::string& action) {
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
  Facts f;
  if (AxError error = ObjectReader(route, e->object, timeoutMs).read(kRole | kStates | kInterfaces, f);
      error != AxError::Success)
    return error;
  auto names = readActionNames(route, e->object, f.interfaces, timeoutMs);
  if (!names.ok()) return names.error;
  int index = atspiActionIndex(names.value, action);
  if (index < 0) return AxError::ActionUnsupported;
  AxError done = doAction(route, e->object, index, timeoutMs);
  if (done == AxError::Success && isCheckableRole(f.role)) awaitStateChange(route, e->object, f.states, timeoutMs);
  return done;
}

AxResult<platform::StringList> AtspiAccessibility::actionNames(const ElementRef& element) {
  const AtspiElement* e = asAtspi(element);
  if (!e) return {AxError::IllegalArgument, {}};
  if (e->kind != AtspiElement::Kind::Object) return {AxError::Success, {}};
  int timeoutMs = timeoutOf(*e);
  Route route = bus_.route(e->object.bus, timeoutMs);
  ObjectReader reader(route, e->object, timeoutMs);
  Facts f;
  if (AxError error = reader.read(kRole | kInterfaces, f); error != AxError::Success) return {error, {}};
  auto names = readActionNames(route, e->object, f.interfaces, timeoutMs);
  if (!names.ok()) return {names.error, {}};
  platform::StringList translated = translateActions(names.value);
  if (isWindowRole(f.role) && hooks_.raiseWindow) translated.push_back(ax::action::Raise);
  return {AxError::Success, std::move(translated)};
}

}  // namespace handrel::linux_desktop
