// Cost of the installed catalogue and of file icons on this machine's real
// desktop entries and icon themes.
//
//   catalogue_bench catalogue [repetitions]
//     First build of the catalogue in a fresh process, then the median of
//     later rebuilds, and the cached answer (the records of a built
//     catalogue turned into the reply's JSON text, as the core does from its
//     cache). Beside it, GIO's own application list (g_app_info_get_all and
//     g_app_info_should_show with display names), first call and later ones.
//   catalogue_bench icon PATH EDGE [repetitions]
//     Median time to look up the icon of PATH (a desktop entry or any file),
//     draw it at EDGE pixels and PNG-encode it, then the first call's time
//     (which reads the icon theme) and the PNG's size.
//   catalogue_bench resolve PATH EDGE
//     The icon file chosen for PATH at EDGE pixels.

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../bench_timing.h"
#include "image/png.h"
#include "platform/linux/xdg/file_icon.h"
#include "platform/linux/xdg/icon_theme.h"
#include "platform/linux/xdg/xdg_app_catalogue.h"

namespace {

using bench::medianMillis;
using bench::millisSince;
using bench::Steady;
using handrel::platform::InstalledApp;
using handrel::linux_desktop::XdgAppCatalogue;

std::string replyText(const std::vector<InstalledApp>& apps) {
  nlohmann::json records = nlohmann::json::array();
  for (const InstalledApp& app : apps)
    records.push_back({{"bundle_id", app.identifier}, {"name", app.name}, {"alt_name", app.alternativeName},
                       {"path", app.path}});
  return nlohmann::json{{"id", 1}, {"apps", records}}.dump();
}

size_t gioShownApps() {
  GList* all = g_app_info_get_all();
  size_t shown = 0;
  for (GList* item = all; item; item = item->next) {
    auto* info = G_APP_INFO(item->data);
    if (g_app_info_should_show(info) && g_app_info_get_display_name(info)) ++shown;
  }
  g_list_free_full(all, g_object_unref);
  return shown;
}

int catalogue(int reps) {
  XdgAppCatalogue catalogue;
  auto start = Steady::now();
  std::vector<InstalledApp> apps = catalogue.installedApplications();
  const double first = millisSince(start);
  const double rebuild = medianMillis(reps, [&] { apps = catalogue.installedApplications(); });
  size_t bytes = 0;
  const double cached = medianMillis(reps, [&] { bytes = replyText(apps).size(); });

  start = Steady::now();
  size_t gioCount = gioShownApps();
  const double gioFirst = millisSince(start);
  const double gioLater = medianMillis(reps, [&] { gioCount = gioShownApps(); });

  std::printf("%-34s %10s %10s %8s\n", "catalogue (median of later runs)", "first ms", "later ms", "records");
  std::printf("%-34s %10.2f %10.2f %8zu\n", "handrel XdgAppCatalogue", first, rebuild, apps.size());
  std::printf("%-34s %10s %10.3f %8zu\n", "handrel cached answer (reply JSON)", "-", cached, apps.size());
  std::printf("%-34s %10.2f %10.2f %8zu\n", "GIO g_app_info_get_all (cached)", gioFirst, gioLater, gioCount);
  std::printf("reply bytes: %zu\n", bytes);
  return 0;
}

int icon(const std::string& path, int edge, int reps) {
  XdgAppCatalogue catalogue;
  size_t bytes = 0;
  auto draw = [&] {
    auto image = catalogue.iconForFile(path, edge);
    bytes = image ? handrel::image::encodePng(*image).size() : 0;
  };
  // The first call reads the icon theme; later ones reuse it.
  const auto start = Steady::now();
  draw();
  const double first = millisSince(start);
  const double millis = medianMillis(reps, draw);
  if (bytes == 0) {
    std::fprintf(stderr, "no icon for %s\n", path.c_str());
    return 1;
  }
  std::printf("%.3f %.3f %zu\n", millis, first, bytes);
  return 0;
}

int resolve(const std::string& path, int edge) {
  auto file = handrel::linux_desktop::iconFileFor(path, handrel::linux_desktop::IconTheme::fromEnvironment(), edge);
  if (!file) return 1;
  std::printf("%s\n", file->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "catalogue") == 0)
    return catalogue(argc > 2 ? std::max(1, std::atoi(argv[2])) : 7);
  if (argc >= 4 && std::strcmp(argv[1], "icon") == 0)
    return icon(argv[2], std::atoi(argv[3]), argc > 4 ? std::max(1, std::atoi(argv[4])) : 7);
  if (argc == 4 && std::strcmp(argv[1], "resolve") == 0) return resolve(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: catalogue_bench catalogue [reps] | icon PATH EDGE [reps] | resolve PATH EDGE\n");
  return 2;
}
