#pragma once
// Simulated accessibility service.
//
// Scene keys: "permissions" (docs/scenes.md).

#include "platform/accessibility.h"
#include "platform/sim/scene.h"
#include "platform/sim/sim_clock.h"

namespace handrel::sim {

class SimAccessibility : public platform::Accessibility {
 public:
  SimAccessibility(const Scene& scene, SimClock& clock);

  bool isProcessTrusted() override;
  platform::ElementRef applicationElement(int32_t pid) override;
  platform::ElementRef systemWideElement() override;
  platform::AxResult<platform::AttrValue> copyAttribute(const platform::ElementRef& element,
                                                        const std::string& name) override;
  platform::AxError setAttribute(const platform::ElementRef& element, const std::string& name,
                                 const platform::AttrValue& value) override;
  platform::AxResult<bool> isAttributeSettable(const platform::ElementRef& element, const std::string& name) override;
  platform::AxError performAction(const platform::ElementRef& element, const std::string& action) override;
  platform::AxResult<platform::StringList> actionNames(const platform::ElementRef& element) override;
  platform::AxResult<platform::ElementRef> elementAtPosition(const platform::ElementRef& root, float x,
                                                             float y) override;
  platform::AxResult<int32_t> pid(const platform::ElementRef& element) override;
  platform::AxResult<uint32_t> windowNumber(const platform::ElementRef& element) override;
  platform::AxError setMessagingTimeout(const platform::ElementRef& element, float seconds) override;
  bool equal(const platform::ElementRef& a, const platform::ElementRef& b) override;

 private:
  bool trusted_ = true;
};

}  // namespace handrel::sim
