/*
 * Answers each accessibility call at once with a fixed result, without contacting any service.
 * Queries go through disabled, which pairs the APIDisabled error with a default value, while calls
 * that return only an error give it directly. The two methods that hand out elements have no way
 * to report an error, so they return a placeholder and the refusal shows on the first use of it.
 */
#include "platform/linux/refused/refused_accessibility.h"

#include <memory>

namespace handrel::linux_desktop {
namespace {

using platform::AxError;

// The element handed out: it names nothing.
class NoElement : public platform::ElementHandle {};

template <typename T>
platform::AxResult<T> disabled() {
  // T appears only in the result, so callers must name it. The value is just a filler beside the
  // error: disabled<int32_t>() carries 0, disabled<bool>() carries false.
  return platform::AxResult<T>{AxError::APIDisabled, T{}};
}

}  // namespace

// The pid is ignored and each call makes a new handle, so nothing in the element leads back to the
// process.
platform::ElementRef RefusedAccessibility::applicationElement(int32_t) { return std::make_shared<NoElement>(); }

platform::ElementRef RefusedAccessibility::systemWideElement() { return std::make_shared<NoElement>(); }

platform::AxResult<platform::AttrValue> RefusedAccessibility::copyAttribute(const platform::ElementRef&,
                                                                            const std::string&) {
  return disabled<platform::AttrValue>();
}

AxError RefusedAccessibility::setAttribute(const platform::ElementRef&, const std::string&,
                                           const platform::AttrValue&) {
  return AxError::APIDisabled;
}

platform::AxResult<bool> RefusedAccessibility::isAttributeSettable(const platform::ElementRef&, const std::string&) {
  return disabled<bool>();
}

AxError RefusedAccessibility::performAction(const platform::ElementRef&, const std::string&) {
  return AxError::APIDisabled;
}

platform::AxResult<platform::StringList> RefusedAccessibility::actionNames(const platform::ElementRef&) {
  return disabled<platform::StringList>();
}

platform::AxResult<platform::ElementRef> RefusedAccessibility::elementAtPosition(const platform::ElementRef&, float,
                                                                                float) {
  return disabled<platform::ElementRef>();
}

platform::AxResult<int32_t> RefusedAccessibility::pid(const platform::ElementRef&) { return disabled<int32_t>(); }

platform::AxResult<uint32_t> RefusedAccessibility::windowNumber(const platform::ElementRef&) {
  return disabled<uint32_t>();
}

AxError RefusedAccessibility::setMessagingTimeout(const platform::ElementRef&, float) { return AxError::APIDisabled; }

}  // namespace handrel::linux_desktop
