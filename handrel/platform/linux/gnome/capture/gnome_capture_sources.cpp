/*
 * Builds the callbacks through which capture asks for displays, applications, windows and the top
 * bar. Each call queries the shell client afresh and converts its types to capture's, so nothing
 * is cached here.
 */
#include "platform/linux/gnome/capture/gnome_capture_sources.h"

#include "platform/linux/gnome/display_config.h"

namespace handrel::linux_desktop {

CastWindow castWindowOf(const ShellWindow& window) {
  return CastWindow{window.id, window.pid.value_or(0), window.frame, window.buffer, window.shown};
}

GnomeCaptureSources gnomeCaptureSources(ShellClient& shell,
                                        std::function<std::vector<platform::ShareableApplication>()> applications) {
  GnomeCaptureSources sources;
  sources.displays = [&shell]() -> std::optional<std::vector<CastDisplay>> {
    auto monitors = readGnomeMonitors(shell.connection());
    // An empty list counts as unreadable displays, which makes shareableContent throw instead of
    // offering no display.
    if (monitors.empty()) return std::nullopt;
    std::vector<CastDisplay> displays;
    for (const GnomeMonitor& m : monitors) displays.push_back(CastDisplay{{m.id, m.bounds}, m.pixelsPerPoint, m.main});
    return displays;
  };
  sources.applications = std::move(applications);
  sources.windows = [&shell] {
    std::vector<CastWindow> windows;
    // A window list that cannot be read becomes an empty one, so the capture still yields its
    // background.
    for (const ShellWindow& window : shell.windows().value_or(std::vector<ShellWindow>{}))
      windows.push_back(castWindowOf(window));
    return windows;
  };
  sources.topBarHeight = [&shell] { return shell.topBarHeight().value_or(0); };
  return sources;
}

}  // namespace handrel::linux_desktop
