#pragma once
// One AT-SPI object as the service's element, and what an object tells about
// itself (its "facts"), read from the object or from an application's bulk
// item list.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "values/geometry.h"
#include "platform/linux/atspi/atspi_roles.h"
#include "platform/linux/atspi/dbus_call.h"

namespace handrel::linux_desktop {

// An object: the application's unique bus name and the object's path.
struct ObjectRef {
  std::string bus;
  std::string path;
  bool operator==(const ObjectRef&) const = default;
  bool isNull() const;  // no object (AT-SPI's null path or an empty name)
};

// The element handed to the core. The messaging timeout is per element;
// elements read from an element's attributes start with its timeout.
struct AtspiElement : platform::ElementHandle {
  enum class Kind { SystemWide, Application, Object };
  Kind kind = Kind::SystemWide;
  ObjectRef object;  // for an application: its bus name ("" when none) and root path
  int32_t pid = 0;   // the process of an application element
  mutable std::atomic<int> timeoutMs{0};  // 0: the service's default
};

// Interfaces an object implements, as bits.
namespace iface {
constexpr uint32_t kAction = 1, kComponent = 2, kText = 4, kEditableText = 8, kValue = 16, kSelection = 32,
                   kCollection = 64;
uint32_t fromNames(GVariant* names);  // "as"
}  // namespace iface

struct Facts {
  uint32_t role = 0;
  StateSet states;
  uint32_t interfaces = 0;
  std::string name, description;
  ObjectRef parent;
  int32_t indexInParent = -1;
  int32_t childCount = -1;  // -1: the object manages its descendants (not listed in bulk)
};

// GVariant readers; each returns nullopt when the value has another type.
std::optional<ObjectRef> readRef(GVariant* value);               // "(so)"
std::vector<ObjectRef> readRefs(GVariant* value);                // "a(so)"
std::optional<StateSet> readStates(GVariant* value);             // "au"
std::optional<Rect> readExtents(GVariant* value);                // "(iiii)"; nullopt for the sentinels of a hidden or unknown frame
std::optional<std::string> readString(GVariant* value);          // "s"
// The first object that labels this one, from a GetRelationSet reply.
std::optional<ObjectRef> labelledBy(const Reply& relationSet);

// Method calls on an object (the destination is filled in from the route).
Call objectCall(const ObjectRef& object, const std::string& destination, const char* interface, const char* method,
                GVariant* parameters = nullptr);
Call propertyGet(const ObjectRef& object, const std::string& destination, const char* interface,
                 const char* property);

}  // namespace handrel::linux_desktop
