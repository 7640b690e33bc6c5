// Side by side, in one run on one headless GNOME Shell session: a capture of
// the 1280x800 display by handrel's GNOME backend (every application's
// windows from mutter's screen casts, composed, encoded as PNG and written,
// as the "capture" command does) against GNOME's own screenshot path
// (org.gnome.Shell.Screenshot writing a PNG of the screen). Run by run.sh
// inside scripts/desktop/run.sh.
//
//   capture_gnome_bench OUT_FOLDER ROUNDS

#include <dirent.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../bench_timing.h"
#include "capture/write_file.h"
#include "desktop_app.h"
#include "image/png.h"
#include "platform/linux/gnome/capture/gnome_capture_sources.h"
#include "capture_shell.h"
#include "test_apps.h"

namespace {

using handrel::linux_desktop::GnomeScreenCapture;

// The compositor's CPU time so far in milliseconds: every thread's time on
// a CPU (the first field of /proc/PID/task/TID/schedstat, in nanoseconds),
// its renderer's threads included.
double cpuMillis(pid_t pid) {
  double nanoseconds = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* folder = opendir(tasks.c_str())) {
    while (dirent* entry = readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
      double onCpu = 0;
      if (stat >> onCpu) nanoseconds += onCpu;
    }
    closedir(folder);
  }
  return nanoseconds / 1e6;
}

// The pid of the compositor, from the session's pid list ("name pid" lines).
pid_t shellPid() {
  const char* folder = std::getenv("HANDREL_DESKTOP_DIR");
  std::ifstream pids(std::string(folder ? folder : ".") + "/pids");
  std::string name;
  pid_t pid = 0;
  while (pids >> name >> pid)
    if (name == "gnome-shell") return pid;
  return 0;
}

struct Series {
  std::vector<double> wall, cpu;
  void add(double w, double c) { wall.push_back(w), cpu.push_back(c); }
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  void print(const char* label) const {
    auto [low, high] = std::minmax_element(wall.begin(), wall.end());
    std::printf("  %-44s %7.1f ms (%.1f-%.1f), compositor CPU %5.1f ms\n", label, median(wall), *low, *high,
                median(cpu));
  }
};

// GNOME's screenshot path as gnome-screenshot takes it: the shell answers
// callers that own one of its allow-listed names, org.gnome.Screenshot
// among them (free in this session: no gnome-screenshot runs).
class ShellScreenshot {
 public:
  ShellScreenshot() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.gnome.Screenshot", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    guint32 result = 0;
    if (owned) g_variant_get(owned, "(u)", &result), g_variant_unref(owned);
    if (result != 1) std::fprintf(stderr, "org.gnome.Screenshot not owned (%u): the shell will refuse\n", result);
  }
  bool shoot(const std::string& path) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot", "Screenshot",
        g_variant_new("(bbs)", FALSE, FALSE, path.c_str()), G_VARIANT_TYPE("(bs)"), G_DBUS_CALL_FLAGS_NONE, 20000,
        nullptr, &error);
    if (!reply) {
      std::fprintf(stderr, "Screenshot failed: %s\n", error->message);
      g_clear_error(&error);
      return false;
    }
    g_variant_unref(reply);
    return true;
  }

 private:
  GDBusConnection* bus_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: capture_gnome_bench OUT_FOLDER ROUNDS\n");
    return 2;
  }
  const std::string out = argv[1];
  const int rounds = std::max(1, std::atoi(argv[2]));
  const pid_t compositor = shellPid();

  using handrel::testing::DesktopApp;
  std::vector<std::unique_ptr<DesktopApp>> apps;
  apps.push_back(std::make_unique<DesktopApp>(handrel::testing::testWindowArgv(
      {"--title", "bench target", "--color", "#3366cc", "--geometry", "500x400+120+120"})));
  apps.push_back(std::make_unique<DesktopApp>(handrel::testing::widgetFactoryArgv()));
  apps.push_back(std::make_unique<DesktopApp>(handrel::testing::terminalArgv("bench terminal")));
  std::set<int32_t> pids;
  for (auto& app : apps) {
    if (!handrel::testing::waitForCastWindow(app->pid(), 30)) {
      std::fprintf(stderr, "no window for %s\n", app->argv().front().c_str());
      return 1;
    }
    pids.insert(app->pid());
  }

  // The capture below names the applications by pid.
  auto sources = [] {
    return handrel::linux_desktop::gnomeCaptureSources(
        handrel::testing::captureShell(), [] { return std::vector<handrel::platform::ShareableApplication>{}; });
  };
  auto kept = std::make_unique<GnomeScreenCapture>(sources());
  auto closing = std::make_unique<GnomeScreenCapture>(sources(), std::chrono::milliseconds(0));

  // handrel's capture of the whole display: every application included,
  // the top bar kept (the core masks it afterwards), PNG written.
  auto capture = [&](GnomeScreenCapture& service, const std::string& path) {
    auto content = service.shareableContent(true, true);
    handrel::platform::ContentFilter filter;
    filter.display = content.displays.at(0);
    for (int32_t pid : pids) filter.includedApplications.push_back({"bench", pid});
    filter.includeMenuBar = true;
    handrel::platform::StreamConfiguration configuration;
    configuration.sourceRect = handrel::Rect{0, 0, filter.display.frame.width, filter.display.frame.height};
    configuration.backgroundColor = handrel::Color{0.5, 0.5, 0.5, 1};
    handrel::Image image = service.captureImage(filter, configuration);
    handrel::writeFile(path, handrel::image::encodePng(image));
  };

  ShellScreenshot screenshot;
  Series warm, cold, peer;
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms caches and is dropped
    double cpu = cpuMillis(compositor);
    auto start = bench::Steady::now();
    capture(*kept, out + "/handrel-kept.png");
    double wall = bench::millisSince(start);
    if (round) warm.add(wall, cpuMillis(compositor) - cpu);

    cpu = cpuMillis(compositor);
    start = bench::Steady::now();
    capture(*closing, out + "/handrel-new.png");
    wall = bench::millisSince(start);
    if (round) cold.add(wall, cpuMillis(compositor) - cpu);
    // Its sessions end in the background: let that pass before the next.
    while (closing->openStreams() > 0) usleep(5000);

    cpu = cpuMillis(compositor);
    start = bench::Steady::now();
    if (!screenshot.shoot(out + "/screenshot.png")) return 1;
    wall = bench::millisSince(start);
    if (round) peer.add(wall, cpuMillis(compositor) - cpu);
  }

  std::printf("1280x800 display, headless GNOME Shell, 3 applications (a GTK window, GTK's widget factory with a\n"
              "spinner, xterm under Xwayland), median (min-max) of %d interleaved rounds\n", rounds);
  warm.print("handrel, streams open from the capture before");
  cold.print("handrel, new streams (session + first frames)");
  peer.print("org.gnome.Shell.Screenshot to PNG");
  std::printf("  handrel / Screenshot = %.2f (streams open), %.2f (new streams)\n",
              Series::median(warm.wall) / Series::median(peer.wall), Series::median(cold.wall) / Series::median(peer.wall));

  // What open streams cost the compositor while nobody captures: its CPU
  // time per second with a capture's streams open, then once they closed,
  // in turns (the widget factory's spinner keeps it painting throughout).
  auto perSecond = [&](double seconds) {
    const double cpu = cpuMillis(compositor);
    usleep(static_cast<useconds_t>(seconds * 1e6));
    return (cpuMillis(compositor) - cpu) / seconds;
  };
  constexpr int kTurns = 4;
  auto brief = std::make_unique<GnomeScreenCapture>(sources(), std::chrono::milliseconds(3000));
  double withStreams = 0, without = 0;
  size_t open = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    capture(*brief, out + "/handrel-brief.png");
    open = brief->openStreams();
    withStreams += perSecond(2.5) / kTurns;
    while (brief->openStreams() > 0) usleep(20000);
    without += perSecond(2.5) / kTurns;
  }
  std::printf("  compositor CPU while idle: %.0f ms/s with handrel's %zu streams open, %.0f ms/s once they closed\n",
              withStreams, open, without);
  return 0;
}
