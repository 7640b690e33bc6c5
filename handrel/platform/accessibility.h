#pragma once
// The accessibility service: another process's user interface as a tree of
// elements with named attributes and actions. Attribute names, role strings
// and action names are the platform's vocabulary ("AXRole", "AXButton",
// "AXPress"); a backend that is not the original platform presents its own
// objects in that vocabulary.
//
// No call throws: every failure comes back as an AxError value.
//
// Threads: the core makes one call at a time, from its request thread (at
// start-up, before that thread exists, from the main thread), while the
// main thread runs the workspace's main loop; so no call may wait for that
// loop. Threads a backend keeps of its own guard what they share with
// these calls.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "values/geometry.h"

namespace handrel::platform {

// Result codes of accessibility calls (the platform's numbering).
enum class AxError : int32_t {
  Success = 0,
  Failure = -25200,
  IllegalArgument = -25201,
  InvalidUIElement = -25202,
  InvalidUIElementObserver = -25203,
  CannotComplete = -25204,
  AttributeUnsupported = -25205,
  ActionUnsupported = -25206,
  NotificationUnsupported = -25207,
  NotImplemented = -25208,
  NotificationAlreadyRegistered = -25209,
  NotificationNotRegistered = -25210,
  APIDisabled = -25211,
  NoValue = -25212,
  ParameterizedAttributeUnsupported = -25213,
  NotEnoughPrecision = -25214,
};

// What a backend keeps for one element. Only the backend that made an element
// can compare it (Accessibility::equal) or read it.
class ElementHandle {
 public:
  virtual ~ElementHandle() = default;
};

// A reference-counted reference to one element of one process. Copying shares
// the element; the last copy to go releases it. A reference may be empty.
using ElementRef = std::shared_ptr<const ElementHandle>;

// The kinds of attribute value a read can produce.
struct AttributedString {
  std::string text;  // the plain text, UTF-8
};
struct Number {
  double value = 0;
  bool isBoolean = false;  // a boolean number reads as 1 or 0
};
struct OtherValue {
  std::string typeName;  // for diagnostics only
};
using ElementList = std::vector<ElementRef>;
using StringList = std::vector<std::string>;

using AttrValue = std::variant<std::string, Number, AttributedString, ElementRef, ElementList,
                               StringList, Point, Size, Range, OtherValue>;

// How the core is about to read a tree within one request.
enum class ReadPattern {
  Observation,  // the elements shown under an application: roles, frames, texts, values
  Search,       // every element under a root: roles and labels, then the matches' records
};

template <typename T>
struct AxResult {
  AxError error = AxError::Failure;
  T value{};
  bool ok() const { return error == AxError::Success; }
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // Whether this process may use the service at all.
  virtual bool isProcessTrusted() = 0;

  // The element of the application with this pid, or of the whole system.
  // Always returns a reference; reads on one that names nothing fail.
  virtual ElementRef applicationElement(int32_t pid) = 0;
  virtual ElementRef systemWideElement() = 0;

  // Copies one attribute's value. Any error leaves the value unspecified.
  virtual AxResult<AttrValue> copyAttribute(const ElementRef& element, const std::string& name) = 0;
  // Writes one attribute.
  virtual AxError setAttribute(const ElementRef& element, const std::string& name,
                               const AttrValue& value) = 0;
  // Whether the attribute can be written.
  virtual AxResult<bool> isAttributeSettable(const ElementRef& element, const std::string& name) = 0;
  // Performs an action ("AXPress", "AXRaise", ...).
  virtual AxError performAction(const ElementRef& element, const std::string& action) = 0;
  // The names of the actions the element offers.
  virtual AxResult<StringList> actionNames(const ElementRef& element) = 0;
  // The deepest element under a point (global top-left coordinates), asked of
  // an application element or the system-wide element.
  virtual AxResult<ElementRef> elementAtPosition(const ElementRef& root, float x, float y) = 0;
  // The process that owns the element.
  virtual AxResult<int32_t> pid(const ElementRef& element) = 0;
  // The window-server number of a window element.
  virtual AxResult<uint32_t> windowNumber(const ElementRef& element) = 0;
  // How long calls on this element wait for the application (0 restores the
  // default).
  virtual AxError setMessagingTimeout(const ElementRef& element, float seconds) = 0;
  // Whether two references name the same object.
  virtual bool equal(const ElementRef& a, const ElementRef& b) = 0;

  // A hint, begun and ended by the core around one request: until endRead,
  // the tree under `root` (an application or an element) is read in this
  // pattern. A backend may read ahead in bulk; every answer must still be
  // what a single read would give during the request. By default nothing
  // changes.
  virtual void beginRead(const ElementRef& root, ReadPattern pattern) {
    (void)root;
    (void)pattern;
  }
  // Ends the hint of beginRead; later reads go to the application.
  virtual void endRead() {}
};

}  // namespace handrel::platform
