#include "platform/sim/sim_accessibility.h"

namespace handrel::sim {
namespace {

using platform::AxError;

// An element of the simulated desktop: the application or system element it
// stands for. Applications of this scene expose no interface yet.
struct SimElement : platform::ElementHandle {
  int32_t pid = 0;  // 0: the system-wide element
};

const SimElement* asSim(const platform::ElementRef& element) {
  return dynamic_cast<const SimElement*>(element.get());
}

}  // namespace

SimAccessibility::SimAccessibility(const Scene& scene, SimClock&) {
  trusted_ = boolOr(objectOrEmpty(scene.root, "permissions"), "accessibility", true);
}

bool SimAccessibility::isProcessTrusted() { return trusted_; }

platform::ElementRef SimAccessibility::applicationElement(int32_t pid) {
  auto element = std::make_shared<SimElement>();
  element->pid = pid;
  return element;
}

platform::ElementRef SimAccessibility::systemWideElement() { return std::make_shared<SimElement>(); }

platform::AxResult<platform::AttrValue> SimAccessibility::copyAttribute(const platform::ElementRef&,
                                                                        const std::string&) {
  return {trusted_ ? AxError::NoValue : AxError::APIDisabled, {}};
}

AxError SimAccessibility::setAttribute(const platform::ElementRef&, const std::string&, const platform::AttrValue&) {
  return trusted_ ? AxError::AttributeUnsupported : AxError::APIDisabled;
}

platform::AxResult<bool> SimAccessibility::isAttributeSettable(const platform::ElementRef&, const std::string&) {
  return {AxError::Success, false};
}

AxError SimAccessibility::performAction(const platform::ElementRef&, const std::string&) {
  return AxError::ActionUnsupported;
}

platform::AxResult<platform::StringList> SimAccessibility::actionNames(const platform::ElementRef&) {
  return {AxError::Success, {}};
}

platform::AxResult<platform::ElementRef> SimAccessibility::elementAtPosition(const platform::ElementRef&, float,
                                                                             float) {
  return {AxError::NoValue, nullptr};
}

platform::AxResult<int32_t> SimAccessibility::pid(const platform::ElementRef& element) {
  const SimElement* sim = asSim(element);
  if (!sim) return {AxError::InvalidUIElement, 0};
  return {AxError::Success, sim->pid};
}

platform::AxResult<uint32_t> SimAccessibility::windowNumber(const platform::ElementRef&) {
  return {AxError::Failure, 0};
}

AxError SimAccessibility::setMessagingTimeout(const platform::ElementRef&, float) { return AxError::Success; }

bool SimAccessibility::equal(const platform::ElementRef& a, const platform::ElementRef& b) {
  const SimElement* x = asSim(a);
  const SimElement* y = asSim(b);
  return x && y && (x == y || x->pid == y->pid);
}

}  // namespace handrel::sim
