// GNOME Shell's Wayland session: the composition root of its services.
//
// Windows and applications go through handrel's GNOME Shell extension
// (shell/shell_client.h), displays through Mutter's DisplayConfig,
// accessibility through AT-SPI with the element boxes moved to global
// coordinates by the windows' positions, and the catalogue, the clock and
// text recognition are the shared ones. Input (Mutter's RemoteDesktop) and
// capture are built by gnomeEvents and gnomeScreenCapture below.
//
// Without a session bus every service refuses. Without the extension (not
// installed, not active until the next log-in, or not listing this
// program) the window list fails and no application runs, with the reason
// and the remedy on standard error; displays still answer, and
// accessibility with the toolkits' own boxes (relative to their windows).

#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/gnome/capture/gnome_capture_sources.h"
#include "platform/linux/gnome/gnome_window_server.h"
#include "platform/linux/gnome/gnome_workspace.h"
#include "platform/linux/gnome/input/gnome_events.h"
#include "platform/linux/gnome/shell/shell_client.h"
#include "platform/linux/gnome/surface_origin.h"
#include "platform/linux/input/field_typist.h"
#include "platform/linux/session/desktops.h"
#include "platform/linux/session/shared_services.h"

namespace handrel::linux_desktop {
namespace {

// What the services of GNOME's session are built on.
struct GnomeSession {
  ShellClient& shell;
  GnomeWorkspace& workspace;
  GnomeWindowServer& windowServer;
};

// ---- Input (Mutter's RemoteDesktop): the front window's process and
// desktop entry, activation and the pointer from the shell.
std::unique_ptr<platform::Events> gnomeEvents(GnomeSession& session) {
  GnomeInputHooks hooks;
  ShellClient& shell = session.shell;
  GnomeWorkspace& workspace = session.workspace;
  hooks.frontPid = [&shell]() -> std::optional<int32_t> {
    auto focus = shell.focus();
    if (!focus || !focus->pid) return std::nullopt;
    return focus->pid;
  };
  hooks.frontDesktopEntry = [&shell, &workspace]() -> std::optional<std::string> {
    auto focus = shell.focus();
    if (!focus || focus->desktopId.empty()) return std::nullopt;
    return workspace.urlForApplication(focus->desktopId);
  };
  hooks.activatePid = [&workspace](int32_t pid) { return workspace.activateAndWait(pid); };
  hooks.pointerPosition = [&shell] { return shell.pointer(); };
  return std::make_unique<GnomeEvents>(std::move(hooks));
}

// ---- Capture (Mutter's ScreenCast into PipeWire buffers, capture/): the
// windows and the top bar from the shell, the displays from DisplayConfig,
// the applications the workspace runs. Called from capture threads.
std::unique_ptr<platform::ScreenCapture> gnomeScreenCapture(GnomeSession& session) {
  return std::make_unique<GnomeScreenCapture>(gnomeCaptureSources(session.shell, [&workspace = session.workspace] {
    std::vector<platform::ShareableApplication> apps;
    for (const auto& app : workspace.runningApplications()) apps.push_back({app.bundleId.value_or(""), app.pid});
    return apps;
  }));
}

class GnomeDesktop : public platform::Desktop {
 public:
  explicit GnomeDesktop(std::unique_ptr<ShellClient> shell) : shell_(std::move(shell)) {
    identifier_ = std::make_unique<AppIdentifier>();
    workspace_ = std::make_unique<GnomeWorkspace>(*shell_, *identifier_, limits_.launchWaitSeconds);
    windowServer_ = std::make_unique<GnomeWindowServer>(
        *shell_, [ws = workspace_.get()](const ShellWindow& w) { return ws->identityOf(w).name.value_or(""); });
    GnomeSession session{*shell_, *workspace_, *windowServer_};
    events_ = gnomeEvents(session);
    screenCapture_ = gnomeScreenCapture(session);
    typist_ = std::make_unique<FieldTypist>(*events_);
    accessibility_ = std::make_unique<AtspiAccessibility>(
        [server = windowServer_.get()](int32_t pid, Rect frame, const std::string& title) -> uint32_t {
          auto window = server->windowMatching(pid, frame, title);
          return window ? windowNumberOf(window->id) : 0;
        },
        accessibilityHooks());
    platform_ = std::make_unique<platform::Platform>(platform::Platform{
        shared_.clock, *accessibility_, *events_, *workspace_, shared_.catalogue, *windowServer_, *screenCapture_,
        shared_.textRecognizer});
  }

  platform::Platform& platform() override { return *platform_; }
  platform::Limits limits() const override { return limits_; }

 private:
  // What the accessibility service asks of the compositor: raising, moving
  // and resizing windows go to the shell, which also says where each
  // window's surface lies.
  WindowManagerHooks accessibilityHooks() {
    WindowManagerHooks hooks;
    ShellClient& shell = *shell_;
    GnomeWindowServer& server = *windowServer_;
    GnomeWorkspace& workspace = *workspace_;
    hooks.activePid = [&shell]() -> int32_t {
      auto focus = shell.focus();
      return focus ? focus->pid : 0;
    };
    hooks.windowAt = [&server](Point p) -> std::optional<WindowManagerHooks::WindowHit> {
      auto hit = server.windowAt(p);
      if (!hit || !hit->pid) return std::nullopt;
      return WindowManagerHooks::WindowHit{*hit->pid, hit->frame};
    };
    hooks.raiseWindow = [&server, &shell](uint32_t number) {
      auto window = server.windowNumbered(number);
      return window && shell.activateWindow(window->id);
    };
    hooks.typeIntoFocused = [typist = typist_.get()](int32_t pid, const std::string& text) {
      return typist->replaceFocusedText(pid, text);
    };
    hooks.activateProcess = [&workspace](int32_t pid) { return workspace.activateAndWait(pid); };
    hooks.moveWindow = [&server, &shell](uint32_t number, std::optional<Point> position, std::optional<Size> size) {
      auto window = server.windowNumbered(number);
      return window && shell.moveResizeWindow(window->id, position, size);
    };
    // Extents come relative to the window's surface.
    hooks.surfaceOrigin = [&shell](int32_t pid, const std::string& title, Size size) -> std::optional<Point> {
      auto windows = shell.windows();
      // Without the extension the toolkits' own boxes (relative to their
      // windows) are all there is: elements keep them rather than vanish.
      if (!windows) return Point{0, 0};
      return surfaceOriginIn(*windows, pid, title, size);
    };
    return hooks;
  }

  platform::Limits limits_;
  SharedServices shared_;
  std::unique_ptr<ShellClient> shell_;
  std::unique_ptr<AppIdentifier> identifier_;
  std::unique_ptr<GnomeWorkspace> workspace_;
  std::unique_ptr<GnomeWindowServer> windowServer_;
  std::unique_ptr<platform::Events> events_;
  std::unique_ptr<platform::ScreenCapture> screenCapture_;
  std::unique_ptr<FieldTypist> typist_;
  std::unique_ptr<platform::Accessibility> accessibility_;
  std::unique_ptr<platform::Platform> platform_;
};

}  // namespace

std::unique_ptr<platform::Desktop> openGnomeDesktop() {
  std::string error;
  auto shell = ShellClient::connect(error);
  if (!shell) return openRefusedDesktop("GNOME's Wayland session without its bus: " + error);
  auto probe = shell->probe();
  if (auto* why = std::get_if<std::string>(&probe)) {
    std::fprintf(stderr,
                 "handrel: handrel's GNOME Shell extension does not answer (%s); no window or application is "
                 "listed and accessibility boxes are relative to their windows. Install it with "
                 "scripts/gnome-extension.sh install PATH-OF-HANDREL, then log out and in once\n",
                 why->c_str());
  }
  return std::make_unique<GnomeDesktop>(std::move(shell));
}

}  // namespace handrel::linux_desktop
