#pragma once
// What the files of the accessibility service share: the names they use
// from the seam, the element cast, the result shorthands, and the default
// timeout. Internal to this folder: only the service's own files include it.

#include <string>
#include <utility>

#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/atspi_object.h"

namespace handrel::linux_desktop {

namespace ax = platform::ax;

using platform::AttrValue;
using platform::AxError;
using platform::AxResult;
using platform::ElementList;
using platform::ElementRef;
using platform::Number;

// The timeout of calls on an element whose messaging timeout is not set.
inline constexpr int kDefaultTimeoutMs = 6000;

// The element behind a reference; null when another service made it.
inline const AtspiElement* asAtspi(const platform::ElementRef& element) {
  return dynamic_cast<const AtspiElement*>(element.get());
}

inline platform::AxResult<platform::AttrValue> fail(platform::AxError error) { return {error, {}}; }
inline platform::AxResult<platform::AttrValue> ok(platform::AttrValue value) {
  return {platform::AxError::Success, std::move(value)};
}
inline platform::AxResult<platform::AttrValue> boolean(bool on) { return ok(platform::Number{on ? 1.0 : 0.0, true}); }
// A text, or NoValue when it is empty.
inline platform::AxResult<platform::AttrValue> textOrNone(const std::string& text) {
  return text.empty() ? fail(platform::AxError::NoValue) : ok(text);
}

}  // namespace handrel::linux_desktop
