// Writes of an object's attributes: its value (EditableText or Value,
// waiting for an asynchronous toolkit to show it), focus (Component),
// selection (the parent's Selection); window frames through the window
// manager; an application's frontmost state through its activation.

#include "platform/linux/atspi/atspi_accessibility.h"

#include <cstdlib>
#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/object_reader.h"
#include "platform/linux/atspi/object_values.h"
#include "platform/linux/atspi/service_values.h"
#include "platform/linux/atspi/settle.h"

namespace handrel::linux_desktop {

// Typing needs the hook, an editable field that can take the focus, Component to grab that focus,
// and Text to see what the field shows.
bool AtspiAccessibility::typable(const Facts& f) const {
  return hooks_.typeIntoFocused && f.states.has(state::kEditable) && f.states.has(state::kFocusable) &&
         (f.interfaces & iface::kText) && (f.interfaces & iface::kComponent);
}

// Tries EditableText first and falls back to focusing the field and typing. The fallback is also
// used when the service reports success but the field shows no change in time.
AxError AtspiAccessibility::writeText(const Route& route, const AtspiElement& e, const Facts& f,
                                      const std::string& text, int timeoutMs) {
  ObjectReader reader(route, e.object, timeoutMs);
  // Gives nullopt both when the object has no Text interface and when the read fails.
  auto shown = [&]() -> std::optional<std::string> {
    if (!(f.interfaces & iface::kText)) return std::nullopt;
    Reply now = reader.call("org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1));
    return now.ok() ? readString(firstChild(now).get()) : std::nullopt;
  };
  // Must be read before the write, since changed compares against it.
  const std::optional<std::string> before = shown();
  // The write is taken once the field shows anything new: the text, or what
  // the toolkit made of it (a reformatted number).
  auto changed = [&] {
    auto now = shown();
    // When either text is unreadable there is nothing to compare, so the wait ends at once and the
    // service's answer stands.
    return !now || !before || *now != *before;
  };
  if (f.interfaces & iface::kEditableText) {
    AxError set = [&] {
      Reply reply = reader.call("org.a11y.atspi.EditableText", "SetTextContents", g_variant_new("(s)", text.c_str()));
      if (!reply.ok()) return reply.error;
      Variant v = firstChild(reply);
      // Only an explicit false counts as a refusal. A reply without a boolean is taken as done.
      bool done = !v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(v.get());
      return done ? AxError::Success : AxError::Failure;
    }();
    // If the field already held the text, no change can appear and waiting would use up the whole
    // bound, so the answer is returned directly. Otherwise the write must both succeed and show.
    if (before == text || (set == AxError::Success && awaitSettled(changed, timeoutMs))) return set;
    // Without the typing fallback, the service's own answer is the result.
    if (!typable(f)) return set;
  } else if (!typable(f)) {
    return AxError::AttributeUnsupported;
  }
  // The toolkit takes no value through the service: focus the field and
  // type the text into it.
  auto focused = [&] {
    // A fresh Facts is read on each poll, as the caller's facts hold the states from before the
    // focus moved. A failed read also ends the wait.
    Facts now;
    return ObjectReader(route, e.object, timeoutMs).read(kStates, now) != AxError::Success ||
           now.states.has(state::kFocused);
  };
  // A field takes the focus only in the active window.
  auto owner = bus_.pidOf(e.object.bus, timeoutMs);
  if (!owner) return AxError::Failure;
  // Activation and GrabFocus are requests whose results are not checked here; the wait for the
  // focused state decides whether to go on.
  if (hooks_.activateProcess) hooks_.activateProcess(*owner);
  reader.call("org.a11y.atspi.Component", "GrabFocus");
  // Typing goes to whatever has the focus, so no key may be sent before this wait ends.
  if (!awaitSettled(focused, timeoutMs, kFocusBound)) return AxError::Failure;
  if (!hooks_.typeIntoFocused(*owner, text)) return AxError::Failure;
  // Gives the field time to show the text, but the result is ignored: a field may reformat what
  // was typed, and the typing itself has succeeded.
  awaitSettled([&] { return shown() == text || !(f.interfaces & iface::kText); }, timeoutMs);
  return AxError::Success;
}

// The application's frontmost state is handled first. Every other attribute needs an element of
// kind Object and goes over the bus or to the window hook, and a name that matches no branch is
// unsupported.
AxError AtspiAccessibility::setAttribute(const ElementRef& element, const std::string& name, const AttrValue& value) {
  const AtspiElement* e = asAtspi(element);
  if (!e) return AxError::IllegalArgument;
  if (e->kind == AtspiElement::Kind::Application && name == ax::attribute::Frontmost) {
    const Number* on = std::get_if<Number>(&value);
    if (!on) return AxError::IllegalArgument;
    // An application can be brought to the front but not sent back, so 0 is unsupported, as is an
    // element without a positive process id.
    if (on->value == 0 || !hooks_.activateProcess || e->pid <= 0) return AxError::AttributeUnsupported;
    return hooks_.activateProcess(e->pid) ? AxError::Success : AxError::Failure;
  }
  if (e->kind != AtspiElement::Kind::Object) return AxError::AttributeUnsupported;
  int timeoutMs = timeoutOf(*e);
  Route route = bus_.route(e->object.bus, timeoutMs);
  ObjectReader reader(route, e->object, timeoutMs);
  auto succeeded = [](const Reply& reply) {
    if (!reply.ok()) return reply.error;
    Variant v = firstChild(reply);
    // The same rule as in writeText: a reply without a boolean counts as done.
    bool done = !v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(v.get());
    return done ? AxError::Success : AxError::Failure;
  };
  const Number* number = std::get_if<Number>(&value);

  if (name == ax::attribute::Value) {
    Facts f;
    if (AxError error = reader.read(kRole | kStates | kInterfaces, f); error != AxError::Success) return error;
    // Value is tested before text, the order valueSource uses for these interfaces, so an object
    // with both is written as a number.
    if (f.interfaces & iface::kValue) {
      double target = 0;
      if (number) {
        target = number->value;
      } else if (auto* text = std::get_if<std::string>(&value)) {
        char* end = nullptr;
        target = std::strtod(text->c_str(), &end);
        // The whole text must be a number: "12.5" gives 12.5, while "12px" stops at the p and is
        // refused. The empty text needs its own test, because there end already points at the
        // terminator.
        if (text->empty() || *end != '\0') return AxError::IllegalArgument;
      } else {
        return AxError::IllegalArgument;
      }
      AxError set = succeeded(callSync(route.connection.get(),
                                       Call{route.destination, e->object.path, "org.freedesktop.DBus.Properties",
                                            "Set",
                                            g_variant_new("(ssv)", "org.a11y.atspi.Value", "CurrentValue",
                                                          g_variant_new_double(target))},
                                       timeoutMs));
      // The wait lets a read that follows see the new value, and its outcome is not reported. A
      // control that turns 150 into its maximum of 100 never shows the target, so the wait runs to
      // its bound and the call still returns Success.
      if (set == AxError::Success)
        awaitSettled(
            [&] {
              Reply reply = reader.property("org.a11y.atspi.Value", "CurrentValue");
              auto now = valueFrom(f, &reply);
              auto* n = std::get_if<Number>(&now.value);
              // A failed read ends the wait too, since more polling has nothing to compare.
              return !now.ok() || (n && n->value == target);
            },
            timeoutMs);
      return set;
    }
    auto* text = std::get_if<std::string>(&value);
    if (!text) return AxError::IllegalArgument;
    return writeText(route, *e, f, *text, timeoutMs);
  }
  if (name == ax::attribute::Focused) {
    if (!number) return AxError::IllegalArgument;
    // The focus can be taken but not given up, so a request to clear it is unsupported.
    if (number->value == 0) return AxError::AttributeUnsupported;
    return succeeded(reader.call("org.a11y.atspi.Component", "GrabFocus"));
  }
  if (name == ax::attribute::Selected) {
    if (!number) return AxError::IllegalArgument;
    Facts f;
    // Selection belongs to the container, so the object's parent and its index there are needed
    // first.
    if (AxError error = reader.read(kParent | kIndex, f); error != AxError::Success) return error;
    // A negative index names no child and must not reach the Selection call.
    if (f.parent.isNull() || f.indexInParent < 0) return AxError::AttributeUnsupported;
    // For the child at index 2, a nonzero number calls SelectChild(2) on the parent and 0 calls
    // DeselectChild(2).
    return succeeded(ObjectReader(route, f.parent, timeoutMs)
                         .call("org.a11y.atspi.Selection", number->value != 0 ? "SelectChild" : "DeselectChild",
                               g_variant_new("(i)", f.indexInParent)));
  }
  if (name == ax::attribute::Position || name == ax::attribute::Size) {
    if (!hooks_.moveWindow) return AxError::AttributeUnsupported;
    auto window = windowOf(*e, timeoutMs);
    // Any failure to find the window is reported as an unsupported attribute, not as the lookup's
    // own error.
    if (!window.ok()) return AxError::AttributeUnsupported;
    std::optional<Point> position;
    std::optional<Size> size;
    // The type must match the attribute: a Size given for Position is an illegal argument. The one
    // left empty tells the hook which part of the frame was not asked for.
    if (auto* p = std::get_if<Point>(&value); p && name == ax::attribute::Position) position = *p;
    else if (auto* s = std::get_if<Size>(&value); s && name == ax::attribute::Size) size = *s;
    else return AxError::IllegalArgument;
    return hooks_.moveWindow(window.value, position, size) ? AxError::Success : AxError::Failure;
  }
  return AxError::AttributeUnsupported;
}

// Answers from facts read now and writes nothing. An attribute not listed here is reported as not
// settable, without an error.
AxResult<bool> AtspiAccessibility::isAttributeSettable(const ElementRef& element, const std::string& name) {
  const AtspiElement* e = asAtspi(element);
  if (!e) return {AxError::IllegalArgument, false};
  if (e->kind == AtspiElement::Kind::Application && name == ax::attribute::Frontmost)
    return {AxError::Success, hooks_.activateProcess && e->pid > 0};
  if (e->kind != AtspiElement::Kind::Object) return {AxError::Success, false};
  int timeoutMs = timeoutOf(*e);
  Route route = bus_.route(e->object.bus, timeoutMs);
  ObjectReader reader(route, e->object, timeoutMs);
  Facts f;
  if (AxError error = reader.read(kRole | kStates | kInterfaces, f); error != AxError::Success) return {error, false};
  bool settable = false;
  if (name == ax::attribute::Value) {
    // Three ways to write a value: EditableText on an editable field, typing into the field, or
    // Value on an enabled control that is not read-only.
    settable = ((f.interfaces & iface::kEditableText) && f.states.has(state::kEditable)) || typable(f) ||
               ((f.interfaces & iface::kValue) && f.states.has(state::kEnabled) && !f.states.has(state::kReadOnly));
  } else if (name == ax::attribute::Focused) {
    settable = f.states.has(state::kFocusable);
  } else if (name == ax::attribute::Selected) {
    settable = f.states.has(state::kSelectable);
  } else if (name == ax::attribute::Position || name == ax::attribute::Size) {
    // The window lookup comes last, so it runs only when the hook exists and the role is a
    // window's.
    settable = hooks_.moveWindow && isWindowRole(f.role) && windowOf(*e, timeoutMs).ok();
  }
  return {AxError::Success, settable};
}

}  // namespace handrel::linux_desktop
