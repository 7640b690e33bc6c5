#pragma once
// Simulated accessibility service: per-application element trees from the
// scene, with typed attributes, actions, settable attributes, answer delays
// in virtual time, elements that vanish and a few behaviours (check boxes
// that toggle, menus that open, fields that reformat what is written).
// Every call is counted by operation and attribute so tests can check what
// a command costs.
//
// Scene keys: "permissions.accessibility", "front", the "ax" object of each
// "apps" entry (docs/scenes.md, "Accessibility").

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/accessibility.h"
#include "platform/sim/scene.h"
#include "platform/sim/sim_accessibility_tree.h"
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

  // --- For tests and the rest of the simulated desktop ---

  // How many calls were made, by key: "copy:<attribute>", "set:<attribute>",
  // "settable:<attribute>", "perform:<action>", "actions", "at", "pid",
  // "window_number", "timeout".
  uint64_t calls(const std::string& key);
  // Calls of every key, and the sum.
  std::map<std::string, uint64_t> allCalls();
  uint64_t totalCalls();
  void resetCalls();
  // Counting costs a map update per call; a benchmark may switch it off.
  void setCounting(bool on);

  // The element with this scene id in the tree of pid (nullptr when none).
  platform::ElementRef element(int32_t pid, const std::string& id);
  // Makes an element and everything below it vanish.
  void vanish(int32_t pid, const std::string& id);
  // The messaging timeout last set on an element (0 when never set).
  float messagingTimeout(const platform::ElementRef& element);

  // Heard when a window is raised (pid, window number or 0) and when an
  // application's AXFrontmost is set to true (pid).
  void onRaise(std::function<void(int32_t, uint32_t)> listener);
  void onFrontmost(std::function<void(int32_t)> listener);

  // Pid of the application the system-wide element reports as focused.
  int32_t focusedApplication();

 private:
  struct Target;
  Target resolve(const platform::ElementRef& element, const std::string& countKey);
  bool isGone(const AxNode* node) const;
  platform::AxError answerDelay(const Target& target);
  platform::ElementRef refTo(AxNode* node) const;
  platform::AxResult<platform::AttrValue> readLocked(const Target& target, const std::string& name);
  platform::AxResult<platform::AttrValue> applicationAttribute(AxApp& app, const std::string& name);
  platform::AxResult<platform::AttrValue> computedAttribute(AxApp& app, AxNode& node, const std::string& name);
  platform::AxResult<platform::AttrValue> sceneValue(AxApp& app, const SceneAttr& attr);
  void press(AxApp& app, AxNode& node);
  void raise(AxApp& app, AxNode& node);
  void focus(AxApp& app, AxNode* node);
  void moveSubtree(AxNode& node, double dx, double dy);
  AxNode* hitTest(AxApp& app, Point p);
  AxApp* app(int32_t pid) const;
  void count(const std::string& key);

  std::recursive_mutex mutex_;
  SimClock& clock_;
  bool trusted_ = true;
  bool counting_ = true;
  std::vector<std::unique_ptr<AxApp>> apps_;
  int32_t focusedApp_ = 0;
  float systemTimeout_ = 0;
  std::unordered_map<std::string, uint64_t> calls_;
  std::vector<std::function<void(int32_t, uint32_t)>> raiseListeners_;
  std::vector<std::function<void(int32_t)>> frontmostListeners_;
};

}  // namespace handrel::sim
