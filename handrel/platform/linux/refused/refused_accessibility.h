/*
 * Declares the accessibility service that LinuxDesktop installs when it is built with a reason
 * instead of X connections. It implements the same interface as the real service, so callers need
 * no special case: they can ask isProcessTrusted first or handle the error each call returns.
 */
#pragma once
// Accessibility that this desktop cannot offer: the process is not trusted,
// every element reads as nothing and every call answers "API disabled".

#include "platform/accessibility.h"

namespace handrel::linux_desktop {

// Holds no state, so the calls may come in any order and no call affects a later one.
class RefusedAccessibility : public platform::Accessibility {
 public:
  bool isProcessTrusted() override { return false; }
  platform::ElementRef applicationElement(int32_t pid) override;
  platform::ElementRef systemWideElement() override;
  platform::AxResult<platform::AttrValue> copyAttribute(const platform::ElementRef&, const std::string&) override;
  platform::AxError setAttribute(const platform::ElementRef&, const std::string&, const platform::AttrValue&) override;
  platform::AxResult<bool> isAttributeSettable(const platform::ElementRef&, const std::string&) override;
  platform::AxError performAction(const platform::ElementRef&, const std::string&) override;
  platform::AxResult<platform::StringList> actionNames(const platform::ElementRef&) override;
  platform::AxResult<platform::ElementRef> elementAtPosition(const platform::ElementRef&, float, float) override;
  platform::AxResult<int32_t> pid(const platform::ElementRef&) override;
  platform::AxResult<uint32_t> windowNumber(const platform::ElementRef&) override;
  platform::AxError setMessagingTimeout(const platform::ElementRef&, float) override;
  // The one operation that still gives a real answer: it compares the two references themselves
  // and needs no accessibility service.
  bool equal(const platform::ElementRef& a, const platform::ElementRef& b) override { return a == b; }
};

}  // namespace handrel::linux_desktop
