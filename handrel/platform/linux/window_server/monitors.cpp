#include "platform/linux/window_server/monitors.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

#include "platform/linux/window_server/client_window.h"
#include "platform/linux/x11/ewmh.h"
#include "platform/linux/x11/stacking.h"

namespace handrel::linux_desktop {
namespace {

std::vector<Monitor> rootAsMonitor(XConnection& x) {
  XWindowAttributes root{};
  if (!XGetWindowAttributes(x.display(), x.root(), &root)) return {};
  return {Monitor{1, Rect{0, 0, static_cast<double>(root.width), static_cast<double>(root.height)}, true}};
}

}  // namespace

std::vector<Monitor> readMonitors(XConnection& x) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // XRRGetMonitors needs RandR 1.5: version 1.5 gives 105 and passes, 1.4 gives 104 and falls back
  // to the root window.
  if (!XRRQueryExtension(x.display(), &eventBase, &errorBase) || !XRRQueryVersion(x.display(), &major, &minor) ||
      major * 100 + minor < 105)
    return rootAsMonitor(x);
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(x.display(), x.root(), True, &count);
  if (!info || count <= 0) {
    if (info) XRRFreeMonitors(info);
    return rootAsMonitor(x);
  }
  std::vector<Monitor> monitors;
  for (int k = 0; k < count; ++k) {
    const XRRMonitorInfo& m = info[k];
    Monitor monitor;
    monitor.id = static_cast<uint32_t>(m.noutput > 0 ? m.outputs[0] : m.name);
    monitor.bounds = Rect{static_cast<double>(m.x), static_cast<double>(m.y), static_cast<double>(m.width),
                          static_cast<double>(m.height)};
    monitor.main = m.primary;
    monitors.push_back(monitor);
  }
  XRRFreeMonitors(info);
  auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.main; });
  // Clearing every flag before setting one leaves a single main monitor even if the server named
  // none or several. front() exists here because count was above zero.
  for (auto& m : monitors) m.main = false;
  (primary != monitors.end() ? *primary : monitors.front()).main = true;
  return monitors;
}

double topStripHeight(const std::vector<TopStrut>& struts, const Rect& monitor) {
  double height = 0;
  for (const auto& strut : struts) {
    bool overlaps = strut.startX < monitor.maxX() && strut.endX >= monitor.minX();
    // Struts are measured from the root's top, so the monitor's offset is taken off: a thickness
    // of 1112 over a monitor starting at 1080 reserves 32. Overlapping docks count by the deepest,
    // not the sum.
    if (overlaps && strut.thickness > monitor.minY())
      height = std::max(height, std::min(strut.thickness - monitor.minY(), monitor.height));
  }
  return height;
}

std::vector<TopStrut> dockTopStruts(XConnection& x) {
  std::vector<TopStrut> struts;
  for (Window window : clientsFrontToBack(x)) {
    auto client = readClientWindow(x, window, ReadDepth::Geometry);
    if (!client || client->type != WindowType::Dock || !client->viewable) continue;
    // The partial form names the span; the old form covers the whole width.
    if (auto partial = x.cardinals(window, "_NET_WM_STRUT_PARTIAL"); partial && partial->size() >= 12) {
      if ((*partial)[2] > 0)
        struts.push_back(TopStrut{static_cast<double>((*partial)[2]), static_cast<double>((*partial)[8]),
                                  static_cast<double>((*partial)[9])});
    } else if (auto strut = x.cardinals(window, "_NET_WM_STRUT"); strut && strut->size() >= 4) {
      if ((*strut)[2] > 0) struts.push_back(TopStrut{static_cast<double>((*strut)[2]), 0, 1e9});
    }
  }
  return struts;
}

}  // namespace handrel::linux_desktop
