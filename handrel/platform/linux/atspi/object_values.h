#pragma once
// The values of an object that need a call of their own beyond its facts:
// "AXValue" (a check state, the Value interface's current value, or the
// Text interface's contents) and "AXPlaceholderValue" (the object attribute
// "placeholder-text" of text entries). The live reads and the bulk reads
// share these rules.

#include <optional>

#include "platform/linux/atspi/atspi_object.h"

namespace handrel::linux_desktop {

// Which call gives the object's value.
enum class ValueSource { None, CheckState, CurrentValue, Text };
ValueSource valueSource(const Facts& facts);

// The call that reads the value (nullopt for None and CheckState).
std::optional<Call> valueCall(const Facts& facts, const ObjectRef& object, const std::string& destination);
// The value from the facts and the reply of valueCall (null when none was made).
platform::AxResult<platform::AttrValue> valueFrom(const Facts& facts, const Reply* reply);

// Whether the object can have a placeholder, and the call that reads it.
bool hasPlaceholder(const Facts& facts);
Call placeholderCall(const ObjectRef& object, const std::string& destination);
platform::AxResult<platform::AttrValue> placeholderFrom(const Reply& reply);

}  // namespace handrel::linux_desktop
