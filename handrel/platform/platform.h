#pragma once
// The platform seam: one interface per service family. The core reaches the
// desktop only through a Platform; a backend (the simulated desktop, a real
// desktop) provides one.

#include "accessibility.h"
#include "app_catalogue.h"
#include "clock.h"
#include "events.h"
#include "platform_error.h"
#include "screen_capture.h"
#include "text_recognition.h"
#include "window_server.h"
#include "workspace.h"

namespace handrel::platform {

struct Platform {
  Clock& clock;
  Accessibility& accessibility;
  Events& events;
  Workspace& workspace;
  AppCatalogue& catalogue;
  WindowServer& windowServer;
  ScreenCapture& screenCapture;
  TextRecognizer& textRecognizer;
};

}  // namespace handrel::platform
