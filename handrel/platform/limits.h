#pragma once
// Bounds of the core's waits on asynchronous completions. A real desktop
// keeps the defaults; a simulated one may shorten them so tests need not wait
// 20 seconds.

namespace handrel::platform {

struct Limits {
  double launchWaitSeconds = 20.0;  // an application launch's completion
  double asyncWaitSeconds = 20.0;   // a capture's completion
};

}  // namespace handrel::platform
