#pragma once
// Live reads of one object: its facts and single calls, over the route of
// its application, each bounded by the reader's timeout.

#include <cstdint>
#include <vector>

#include "platform/linux/atspi/accessibility_bus.h"
#include "platform/linux/atspi/atspi_object.h"

namespace handrel::linux_desktop {

inline constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";

// Which facts a read asks for.
enum Need : uint32_t {
  kRole = 1,
  kStates = 2,
  kInterfaces = 4,
  kName = 8,
  kDescription = 16,
  kParent = 32,
  kIndex = 64,
};

class ObjectReader {
 public:
  // The reader keeps references to `route`: it must outlive the reader.
  ObjectReader(const Route& route, const ObjectRef& object, int timeoutMs)
      : route_(route), object_(object), timeoutMs_(timeoutMs) {}

  // Reads the facts named by `need` into `facts`, plus the extra calls given,
  // all in one pipelined round; replies of the extra calls come back in
  // `extra`. Returns the first error of the facts' calls.
  platform::AxError read(uint32_t need, Facts& facts, std::vector<Call> extraCalls = {},
                         std::vector<Reply>* extra = nullptr);

  // One method call or property read on the object.
  Reply call(const char* interface, const char* method, GVariant* parameters = nullptr);
  Reply property(const char* interface, const char* name);

  // The role of the parent named in `facts` (0 when it cannot be read).
  uint32_t parentRole(const Facts& facts);

 private:
  const Route& route_;
  ObjectRef object_;
  int timeoutMs_;
};

}  // namespace handrel::linux_desktop
