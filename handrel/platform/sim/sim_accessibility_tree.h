#pragma once
// The accessibility trees of the simulated desktop, as read from the scene:
// one tree per running application (the "ax" object of an "apps" entry).
// docs/scenes.md ("Accessibility") describes the keys.
//
// Nodes live as long as the tree; an element that vanishes is only marked
// gone, so references to it stay safe to hold and simply fail.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/json.h"

namespace handrel::sim {

// One attribute as the scene gives it: a plain value, elements named by id
// (resolved when read), or the error a read answers.
struct SceneAttr {
  enum class Kind { Value, Element, Elements, Error };
  Kind kind = Kind::Value;
  platform::AttrValue value;
  std::vector<std::string> ids;
  platform::AxError error = platform::AxError::NoValue;
};

// A scene value as an attribute: a string, a number, a boolean (a boolean
// number), null (no value), or a one-key object: "attributed", "point",
// "size", "range", "element", "elements", "strings", "other", "error".
SceneAttr sceneAttrOf(const Json& value);
// An error given by number (-25204) or by name ("cannot_complete").
platform::AxError axErrorOf(const Json& value, platform::AxError fallback);

struct AxNode {
  int32_t pid = 0;
  std::string id;
  AxNode* parent = nullptr;  // null for windows and menu bars: their parent is the application
  std::vector<AxNode*> children;
  std::map<std::string, SceneAttr, std::less<>> attrs;
  std::vector<std::string> actions;
  std::set<std::string, std::less<>> settable;
  std::optional<uint64_t> delayMicros;    // absent: the application's delay
  std::optional<uint64_t> goneAtMicros;   // virtual time at which it vanishes
  bool gone = false;
  std::optional<uint32_t> windowNumber;
  float timeout = 0;                      // messaging timeout, 0: default
  // Behaviours.
  bool pressToggles = false;              // AXValue 1 <-> 0
  bool pressChecks = false;               // AXValue 1 (radio buttons)
  bool pressSelects = false;              // AXSelected true, siblings false
  std::vector<std::string> pressRemoves;  // ids that vanish on press
  std::map<std::string, platform::AxError, std::less<>> actionAnswers;
  std::optional<int> decimals;            // numbers written to AXValue are stored with these decimals
  std::optional<platform::AxError> setAnswer;

  const SceneAttr* find(std::string_view name) const {
    auto it = attrs.find(name);
    return it == attrs.end() ? nullptr : &it->second;
  }
};

struct AxApp {
  int32_t pid = 0;
  std::string name;
  AxNode application;                // the application element's own attributes
  std::vector<AxNode*> windows;      // AXWindows, front to back
  AxNode* menuBar = nullptr;
  std::string focusedWindow, mainWindow;  // ids; "" = the read fails
  AxNode* focusedElement = nullptr;
  uint64_t delayMicros = 0;
  std::map<std::string, AxNode*, std::less<>> byId;
  std::vector<std::unique_ptr<AxNode>> nodes;

  AxNode* node(std::string_view id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
  }
};

// The application trees of a scene's "apps" array.
std::vector<std::unique_ptr<AxApp>> readAxApps(const Json& apps);

}  // namespace handrel::sim
