#pragma once
// The simulated desktop: every service family built from one scene, on one
// virtual clock.

#include <memory>

#include "platform/desktop.h"
#include "platform/sim/scene.h"
#include "platform/sim/sim_accessibility.h"
#include "platform/sim/sim_app_catalogue.h"
#include "platform/sim/sim_bundles.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_events.h"
#include "platform/sim/sim_screen_capture.h"
#include "platform/sim/sim_text_recognizer.h"
#include "platform/sim/sim_window_server.h"
#include "platform/sim/sim_workspace.h"

namespace handrel::sim {

class SimDesktop : public platform::Desktop {
 public:
  explicit SimDesktop(const Scene& scene);

  platform::Platform& platform() override { return platform_; }
  // Wait bounds, shortened by the scene's "limits" for tests.
  platform::Limits limits() const override { return limits_; }

  SimClock clock;
  SimAccessibility accessibility;
  SimEvents events;
  SimWorkspace workspace;
  SimBundles bundles;  // the file tree behind the catalogue
  SimAppCatalogue catalogue;
  SimWindowServer windowServer;
  SimScreenCapture screenCapture;
  SimTextRecognizer textRecognizer;

 private:
  platform::Limits limits_;
  platform::Platform platform_;
};

}  // namespace handrel::sim
