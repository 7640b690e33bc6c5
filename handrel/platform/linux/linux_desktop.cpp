#include "platform/linux/linux_desktop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/capture/x11_screen_capture.h"
#include "platform/linux/input/field_typist.h"
#include "platform/linux/input/x_events.h"
#include "platform/linux/refused/refused_accessibility.h"
#include "platform/linux/refused/refused_events.h"
#include "platform/linux/refused/refused_screen_capture.h"
#include "platform/linux/refused/refused_window_server.h"
#include "platform/linux/refused/refused_workspace.h"
#include "platform/linux/session/desktops.h"
#include "platform/linux/session/shared_services.h"
#include "platform/linux/window_server/frame_change.h"
#include "platform/linux/window_server/x11_window_server.h"
#include "platform/linux/x11/ewmh.h"
#include "platform/linux/workspace/activation.h"
#include "platform/linux/workspace/app_identity.h"
#include "platform/linux/workspace/running_apps.h"
#include "platform/linux/workspace/x11_workspace.h"

namespace handrel::linux_desktop {

struct LinuxDesktop::Services {
  SharedServices shared;
  AppIdentifier identifier;
  std::unique_ptr<platform::Accessibility> accessibility;
  std::unique_ptr<platform::Events> events;
  std::unique_ptr<FieldTypist> typist;
  // Waits for the window manager on the request connection (frame changes).
  std::unique_ptr<WindowManagerSync> requestSync;
  std::unique_ptr<platform::Workspace> workspace;
  std::unique_ptr<platform::WindowServer> windowServer;
  std::unique_ptr<platform::ScreenCapture> screenCapture;

  platform::Platform platform() {
    return platform::Platform{shared.clock,     *accessibility, *events,        *workspace,
                              shared.catalogue, *windowServer,  *screenCapture, shared.textRecognizer};
  }
};

namespace {

// How long making an application frontmost waits for the window manager.
constexpr double kFrontmostWaitSeconds = 1.0;

// What the accessibility service asks of the window manager and the window
// server, on the request thread's connection: raising and moving or resizing
// a window go to the window manager as a pager's requests, and a move or
// resize answers whether the window manager made it.
WindowManagerHooks accessibilityHooks(XConnection& x, WindowManagerSync& sync, X11WindowServer& windowServer,
                                      FieldTypist& typist) {
  WindowManagerHooks hooks;
  hooks.activePid = [&x]() -> int32_t {
    auto active = activeWindow(x);
    return active ? windowPid(x, *active).value_or(0) : 0;
  };
  hooks.windowAt = [&windowServer](Point p) -> std::optional<WindowManagerHooks::WindowHit> {
    auto window = windowServer.windowAt(p);
    if (!window || !window->pid) return std::nullopt;
    return WindowManagerHooks::WindowHit{*window->pid, window->frame};
  };
  hooks.raiseWindow = [&x](uint32_t window) {
    requestActivation(x, window, activeWindow(x).value_or(None));
    return true;
  };
  hooks.typeIntoFocused = [&typist](int32_t pid, const std::string& text) {
    return typist.replaceFocusedText(pid, text);
  };
  hooks.activateProcess = [&x](int32_t pid) { return activateProcessAndWait(x, pid, kFrontmostWaitSeconds); };
  hooks.moveWindow = [&x, &sync](uint32_t window, std::optional<Point> position, std::optional<Size> size) {
    return changeFrame(x, sync, window, position, size);
  };
  return hooks;
}

}  // namespace

LinuxDesktop::LinuxDesktop(std::unique_ptr<XConnection> requests, std::unique_ptr<XConnection> mainLoop)
    : requests_(std::move(requests)), services_(std::make_unique<Services>()) {
  Services& s = *services_;
  XConnection& x = *requests_;
  auto workspace = std::make_unique<X11Workspace>(x, std::move(mainLoop), s.identifier, limits_.launchWaitSeconds);
  auto ownerName = [&x, &identifier = s.identifier](int32_t pid, Window window) {
    return identifier.identify(x, pid, window).name.value_or("");
  };
  auto windowServer = std::make_unique<X11WindowServer>(x, ownerName, /*captureAvailable=*/true);
  try {
    s.events = std::make_unique<XEvents>([ws = workspace.get()](int32_t pid) { return ws->activateAndWait(pid); });
  } catch (const platform::PlatformError& e) {
    std::fprintf(stderr, "handrel: %s; input answers as refused\n", e.what());
    s.events = std::make_unique<RefusedEvents>();
  }
  s.typist = std::make_unique<FieldTypist>(*s.events);
  s.requestSync = std::make_unique<WindowManagerSync>(x);
  s.accessibility = std::make_unique<AtspiAccessibility>(
      [server = windowServer.get()](int32_t pid, Rect frame, const std::string& title) {
        return server->windowMatching(pid, frame, title);
      },
      accessibilityHooks(x, *s.requestSync, *windowServer, *s.typist));
  s.screenCapture = std::make_unique<X11ScreenCapture>([&identifier = s.identifier](XConnection& c) {
    std::vector<platform::ShareableApplication> apps;
    for (const auto& app : RunningAppsReader(c, identifier).all()) apps.push_back({app.bundleId.value_or(""), app.pid});
    return apps;
  });
  s.windowServer = std::move(windowServer);
  s.workspace = std::move(workspace);
  platform_ = std::make_unique<platform::Platform>(s.platform());
}

// requests_ stays null here, and the reason is handed to screen capture alone.
LinuxDesktop::LinuxDesktop(const std::string& reason) : services_(std::make_unique<Services>()) {
  Services& s = *services_;
  s.accessibility = std::make_unique<RefusedAccessibility>();
  s.events = std::make_unique<RefusedEvents>();
  s.workspace = std::make_unique<RefusedWorkspace>();
  s.windowServer = std::make_unique<RefusedWindowServer>();
  s.screenCapture = std::make_unique<RefusedScreenCapture>(reason);
  platform_ = std::make_unique<platform::Platform>(s.platform());
}

// Defaulted here rather than in the header because destroying services_ needs the complete
// Services. Members go in reverse order: the platform, then the services, then the request
// connection they use.
LinuxDesktop::~LinuxDesktop() = default;

std::unique_ptr<platform::Desktop> openX11Desktop() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return openRefusedDesktop("no X display: DISPLAY is not set");
  auto requests = XConnection::open();
  auto mainLoop = requests ? XConnection::open() : nullptr;
  if (requests && mainLoop) return std::make_unique<LinuxDesktop>(std::move(requests), std::move(mainLoop));
  return openRefusedDesktop(std::string("cannot open the X display ") + display);
}

std::unique_ptr<platform::Desktop> openRefusedDesktop(const std::string& reason) {
  std::fprintf(stderr, "handrel: %s; every desktop service answers as refused\n", reason.c_str());
  return std::make_unique<LinuxDesktop>(reason);
}

}  // namespace handrel::linux_desktop
