// Cost of an "icon" reply and of building the installed catalogue.
//
// Icons: a 1024 x 1024 source icon (the size of the largest representation
// an application ships) is drawn into squares of 16, 64 and 256 pixels,
// PNG-encoded and Base64-encoded, as the icon command does; the same
// reduction is timed with ImageMagick's convert (`convert SRC -resize NxN!
// png:- | base64 -w0`), as a separate process the way a user would run it.
// Catalogue: a simulated file tree of N bundles spread over the five roots
// and one level of folders is scanned once, as the first "installed" does.
//
//   icon_bench SOURCE_PNG [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../bench_timing.h"
#include "apps/app_icon.h"
#include "apps/installed_apps.h"
#include "channel/request_loop.h"
#include "image/base64.h"
#include "image/draw.h"
#include "image/png.h"
#include "platform/sim/sim_desktop.h"

namespace {

using handrel::Json;
using bench::medianMillis;
using bench::millisSince;
using bench::Steady;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: icon_bench SOURCE_PNG [repetitions]\n");
    return 2;
  }
  const std::string source = argv[1];
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

  std::printf("icon from a 1024 x 1024 PNG (median of %d)\n", reps);
  std::printf("%6s %14s %14s %12s\n", "edge", "handrel ms", "convert ms", "base64 bytes");
  // The workspace hands over a decoded image; decoding is outside the timed part.
  auto icon = handrel::image::readPngFile(source);
  if (!icon) {
    std::fprintf(stderr, "cannot read %s\n", source.c_str());
    return 1;
  }
  for (int64_t edge : {16, 64, 256}) {
    size_t bytes = 0;
    double ours = medianMillis(reps, [&] {
      handrel::Image bitmap(edge, edge);
      handrel::image::drawImage(*icon, bitmap, {0, 0, edge, edge});
      bytes = handrel::image::encodeBase64(handrel::image::encodePng(bitmap)).size();
    });
    const std::string command = "/usr/bin/convert '" + source + "' -resize " + std::to_string(edge) + "x" +
                                std::to_string(edge) + "! png:- | base64 -w0 > /dev/null";
    double theirs = medianMillis(reps, [&] {
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "convert failed\n");
    });
    std::printf("%6lld %14.2f %14.2f %12zu\n", static_cast<long long>(edge), ours, theirs, bytes);
  }

  std::printf("\ninstalled catalogue, first build (median of %d)\n", reps);
  std::printf("%8s %12s\n", "bundles", "ms");
  const char* roots[] = {"/Applications", "/Applications/Utilities", "/System/Applications",
                         "/System/Applications/Utilities", "/Users/kim/Applications"};
  for (int count : {200, 1000, 2000, 4000}) {
    Json bundles = Json::array();
    for (int k = 0; k < count; ++k) {
      std::string folder = k % 3 == 0 ? "/Group" + std::to_string(k % 17) : "";
      bundles.push_back(Json{{"path", std::string(roots[k % 5]) + folder + "/App" + std::to_string(k) + ".app"},
                             {"bundle_id", "com.example.app" + std::to_string(k % (count - count / 10))},
                             {"info", {{"CFBundleName", "App " + std::to_string(k)}}},
                             {"localizations", {"en", "ko"}},
                             {"loctable", {{"ko", {{"CFBundleDisplayName", "앱 " + std::to_string(k)}}}}}});
    }
    handrel::sim::SimDesktop desktop(handrel::sim::Scene::fromJson(
        Json{{"home", "/Users/kim"}, {"preferred_languages", {"ko"}}, {"bundles", bundles}}));
    size_t found = 0;
    double ms = medianMillis(reps, [&] {
      handrel::HelperState state;
      handrel::Context context{desktop.platform(), state, desktop.limits()};
      found = handrel::installedApps(context).size();
    });
    std::printf("%8d %12.2f   (%zu records)\n", count, ms, found);
  }
  return 0;
}
