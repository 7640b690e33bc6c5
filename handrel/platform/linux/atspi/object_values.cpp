/*
 * Picks the source of an object's value from its role and interfaces, names the call that reads it
 * and turns the reply into a value. Calls and decoding are separate so that the caller decides how
 * to send them. Both halves work out the source anew, so they must be given the same facts.
 */
#include "platform/linux/atspi/object_values.h"

namespace handrel::linux_desktop {

using platform::AttrValue;
using platform::AxError;
using platform::AxResult;
using platform::Number;

// The order matters: a checkable role wins over its interfaces, and an object with both Value and
// Text is read as a number.
ValueSource valueSource(const Facts& facts) {
  if (isCheckableRole(facts.role)) return ValueSource::CheckState;
  if (facts.interfaces & iface::kValue) return ValueSource::CurrentValue;
  if (facts.interfaces & iface::kText) return ValueSource::Text;
  return ValueSource::None;
}

std::optional<Call> valueCall(const Facts& facts, const ObjectRef& object, const std::string& destination) {
  switch (valueSource(facts)) {
    case ValueSource::CurrentValue:
      return propertyGet(object, destination, "org.a11y.atspi.Value", "CurrentValue");
    case ValueSource::Text:
      // The end offset -1 asks for the text up to its end.
      return objectCall(object, destination, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1));
    default:
      return std::nullopt;
  }
}

AxResult<AttrValue> valueFrom(const Facts& facts, const Reply* reply) {
  switch (valueSource(facts)) {
    case ValueSource::None:
      return {AxError::NoValue, {}};
    case ValueSource::CheckState: {
      // Indeterminate is tested first, so an object with both states gives 2, not 1. The false
      // marks a plain number, not a boolean.
      double state = facts.states.has(state::kIndeterminate) ? 2 : facts.states.has(state::kChecked) ? 1 : 0;
      return {AxError::Success, Number{state, false}};
    }
    case ValueSource::CurrentValue: {
      // A missing reply is a Failure here, because this source needs the call. A failed reply
      // passes on its own error.
      if (!reply || !reply->ok()) return {reply ? reply->error : AxError::Failure, {}};
      Variant value = firstChild(*reply);
      if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_DOUBLE)) return {AxError::NoValue, {}};
      return {AxError::Success, Number{g_variant_get_double(value.get()), false}};
    }
    case ValueSource::Text: {
      if (!reply || !reply->ok()) return {reply ? reply->error : AxError::Failure, {}};
      auto text = readString(firstChild(*reply).get());
      if (!text) return {AxError::NoValue, {}};
      return {AxError::Success, std::move(*text)};
    }
  }
  return {AxError::Failure, {}};
}

// Judged by role alone, so no call is spent on objects of other roles.
bool hasPlaceholder(const Facts& facts) {
  switch (facts.role) {
    case role::kText:
    case role::kEntry:
    case role::kPasswordText:
    case role::kComboBox:
      return true;
    default:
      return false;
  }
}

Call placeholderCall(const ObjectRef& object, const std::string& destination) {
  return objectCall(object, destination, "org.a11y.atspi.Accessible", "GetAttributes");
}

AxResult<AttrValue> placeholderFrom(const Reply& reply) {
  if (!reply.ok()) return {reply.error, {}};
  Variant attributes = firstChild(reply);
  if (!attributes || !g_variant_is_of_type(attributes.get(), G_VARIANT_TYPE("a{ss}"))) return {AxError::NoValue, {}};
  const char* text = nullptr;
  // The "&s" format lends a pointer into the dictionary, so the text is copied into a string
  // before attributes goes out of scope.
  if (!g_variant_lookup(attributes.get(), "placeholder-text", "&s", &text)) return {AxError::NoValue, {}};
  return {AxError::Success, std::string(text)};
}

}  // namespace handrel::linux_desktop
