#pragma once
// A whole desktop backend: the services behind the seam and the bounds of the
// core's waits. The build links exactly one backend library into a program;
// that library defines openDesktop, so the program's main holds no backend
// name and no conditional code.

#include <memory>

#include "platform/limits.h"
#include "platform/platform.h"

namespace handrel::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The services; valid for the life of the desktop.
  virtual Platform& platform() = 0;
  virtual Limits limits() const = 0;
};

// Opens the backend this program was built with, from the program's own
// command-line arguments. Throws PlatformError, whose text is meant for
// standard error, when the arguments do not suit the backend (for example a
// missing scene file). A backend that starts but cannot reach its desktop
// still returns a desktop whose services report refusal.
std::unique_ptr<Desktop> openDesktop(int argc, char** argv);

}  // namespace handrel::platform
