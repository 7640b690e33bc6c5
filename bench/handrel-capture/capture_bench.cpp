// Cost of a 2560 x 1600 capture after the screenshot arrives, against
// ImageMagick's convert writing the same pixels.
//
// A simulated desktop shows four windows (two text documents, a photo-like
// picture, a plain panel) and the menu bar; the capture command's steps run
// as the command runs them: composition (the simulated screenshot), menu
// bar masking, PNG encoding and the file write. The masked pixels are then
// written raw, and `convert -size 2560x1600 -depth 8 rgba:RAW PNG` turns
// them into a PNG the way a user would, as a separate process (its start-up
// counted, as the user pays it).
//
//   capture_bench PICTURE_DIR OUT_DIR [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "capture/menu_bar_mask.h"
#include "capture/write_file.h"
#include "channel/request_loop.h"
#include "image/png.h"
#include "platform/sim/sim_desktop.h"

namespace {

using handrel::Image;
using handrel::Json;
using Steady = std::chrono::steady_clock;

// The steady clock never steps backwards, so the difference can't turn negative if the system time
// is changed during a run; the result keeps fractions of a millisecond.
double millisSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's run order alone. Seven values give index 3,
// the true middle; four give index 2, the upper of the two middle ones. The list must not be
// empty, which main ensures by running at least one repetition.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The display size, bundle ids and image names here are tied to main: the capture size and the
// include set repeat them, and the images are looked up with PICTURE_DIR. The menu titles sit edge
// to edge from x = 10 to x = 230 (10+60, 70+50, 120+50, 170+60), leaving the rest of the
// 2560-pixel bar without items.
Json scene() {
  Json scene = Json::parse(R"({
    "displays": [{"id": 1, "box": [0, 0, 2560, 1600], "main": true}],
    "apps": [
      {"pid": 100, "bundle_id": "com.example.notes", "name": "Notes",
       "ax": {"menu_bar": {"role": "AXMenuBar", "frame": [0, 0, 2560, 24], "children": [
         {"role": "AXMenuBarItem", "title": "Notes", "frame": [10, 0, 60, 24]},
         {"role": "AXMenuBarItem", "title": "File", "frame": [70, 0, 50, 24]},
         {"role": "AXMenuBarItem", "title": "Edit", "frame": [120, 0, 50, 24]},
         {"role": "AXMenuBarItem", "title": "View", "frame": [170, 0, 60, 24]}]}}},
      {"pid": 200, "bundle_id": "com.example.photos", "name": "Photos"},
      {"pid": 300, "bundle_id": "com.example.mail", "name": "Mail"}],
    "front": 100,
    "capture": {"menu_bar": {"height": 24, "color": "#ECECEC"}, "windows": [
      {"pid": 100, "box": [80, 60, 1400, 1000], "image": "doc.png"},
      {"pid": 200, "box": [1500, 200, 900, 650], "image": "photo.png"},
      {"pid": 300, "box": [1300, 800, 1000, 700], "image": "mail.png"},
      {"pid": 300, "box": [200, 1150, 900, 400], "color": "#F5F5F7"}]}
  })");
  return scene;
}

// libpng's low-level writer with chosen settings, to show what tuning the
// encoder would give: colour type RGB when every pixel is opaque, one filter
// set, one zlib level and strategy.
struct Settings {
  const char* name;
  // A mask of PNG_FILTER_* bits; with several set, libpng chooses among them for each row, which
  // costs time but may shrink the output.
  int filters;
  int level;
  int strategy;
};

// Write callback for libpng: the I/O pointer is the output vector that encodeWith registered, and
// each block is appended in the order it arrives.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Encodes into memory, so disk time stays out of the measurement. The result is empty if libpng
// reports an error.
std::vector<uint8_t> encodeWith(const Image& image, const Settings& settings) {
  bool opaque = true;
  // Alpha is every fourth byte starting at index 3; the scan stops at the first value other than
  // 255, and one such pixel is enough to keep the alpha channel.
  for (size_t k = 3; k < image.rgba.size() && opaque; k += 4) opaque = image.rgba[k] == 255;
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error handler was given, so a libpng error jumps back to this point, where both structures
  // are released before returning.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
  png_set_compression_level(png, settings.level);
  png_set_compression_strategy(png, settings.strategy);
  png_write_info(png, info);
  // The rows still hold four bytes per pixel, so libpng is told to drop the fourth. This has to
  // follow png_write_info, since libpng takes up the RGB colour type for the write only when it
  // writes the header.
  if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int64_t y = 0; y < image.height; ++y) png_write_row(png, image.pixel(0, y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: capture_bench PICTURE_DIR OUT_DIR [repetitions]\n");
    return 2;
  }
  const std::string pictures = argv[1], outDir = argv[2];
  // atoi gives 0 for text that is not a number, and max raises that to 1, so the medians always
  // have a value to pick.
  const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  std::filesystem::create_directories(outDir);

  handrel::sim::SimDesktop desktop(handrel::sim::Scene::fromJson(scene(), pictures));
  handrel::HelperState state;
  handrel::initializeState(desktop.platform(), state);
  handrel::Context context{desktop.platform(), state, desktop.limits()};

  // The same set selects the applications for the capture filter and is passed to the masking
  // step, so both work from one list.
  const std::set<std::string> include = {"com.example.notes", "com.example.photos", "com.example.mail"};
  auto content = desktop.screenCapture.shareableContent(true, true);
  handrel::platform::ContentFilter filter;
  filter.display = content.displays.at(0);
  for (const auto& app : content.applications)
    if (include.count(app.bundleId)) filter.includedApplications.push_back(app);
  filter.includeMenuBar = true;
  handrel::platform::StreamConfiguration configuration;
  // Source rectangle and output size are equal, so the capture is one to one. The convert command
  // repeats 2560x1600 and has to change along with these values.
  configuration.sourceRect = handrel::Rect{0, 0, 2560, 1600};
  configuration.width = 2560;
  configuration.height = 1600;
  configuration.backgroundColor = state.maskColor;

  const std::string ours = outDir + "/handrel.png", raw = outDir + "/capture.rgba", theirs = outDir + "/convert.png";
  std::vector<double> compose, mask, encode, write, total, convert;
  Image masked;
  // `start` spans the whole iteration while `t` restarts before each later step, so the total is
  // measured directly rather than added up. The last masked image outlives the loop as input for
  // convert, the check and the encoder trials.
  for (int k = 0; k < reps; ++k) {
    auto start = Steady::now();
    Image captured = desktop.screenCapture.captureImage(filter, configuration);
    compose.push_back(millisSince(start));
    auto t = Steady::now();
    // Moving the capture avoids timing a needless copy of its pixels; it is not used again.
    masked = handrel::maskMenuBar(context, std::move(captured), 1, include);
    mask.push_back(millisSince(t));
    t = Steady::now();
    std::vector<uint8_t> png = handrel::image::encodePng(masked);
    encode.push_back(millisSince(t));
    t = Steady::now();
    handrel::writeFile(ours, png);
    write.push_back(millisSince(t));
    total.push_back(millisSince(start));
  }

  // The temporary stream closes at the end of this statement, so the file is flushed before
  // convert opens it. Raw RGBA has no header: 2560 x 1600 x 4 gives 16,384,000 bytes, and convert
  // knows the shape only from its -size option.
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(masked.rgba.data()),
                                             static_cast<std::streamsize>(masked.rgba.size()));
  const std::string command = "convert -size 2560x1600 -depth 8 rgba:" + raw + " " + theirs;
  for (int k = 0; k < reps; ++k) {
    auto start = Steady::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "convert failed: %s\n", command.c_str());
      return 1;
    }
    convert.push_back(millisSince(start));
  }

  // Reads back the file from the last repetition, outside the timing, so no figures are printed
  // for a PNG that fails to reproduce the masked pixels exactly.
  auto check = handrel::image::readPngFile(ours);
  if (!check || check->rgba != masked.rgba) {
    std::fprintf(stderr, "the written PNG does not decode to the captured pixels\n");
    return 1;
  }
  const auto ourSize = std::filesystem::file_size(ours), theirSize = std::filesystem::file_size(theirs);
  std::printf("2560 x 1600 capture, median of %d runs\n", reps);
  std::printf("  handrel: compose %.1f ms, mask %.1f ms, encode %.1f ms, write %.1f ms\n", median(compose),
              median(mask), median(encode), median(write));
  std::printf("  handrel total  %8.1f ms  %9ju bytes\n", median(total), static_cast<uintmax_t>(ourSize));
  std::printf("  convert        %8.1f ms  %9ju bytes  (from the raw masked pixels)\n", median(convert),
              static_cast<uintmax_t>(theirSize));
  // Above 1 the speed-up favours handrel: 300 ms for convert against a total of 100 ms prints
  // 3.00x. A size ratio below 1 means the handrel file is the smaller one.
  std::printf("  speed-up %.2fx, size ratio %.2f\n", median(convert) / median(total),
              static_cast<double>(ourSize) / static_cast<double>(theirSize));

  // A sum of separate medians, so adding the encode median need not give exactly the median total
  // printed above.
  const double others = median(compose) + median(mask) + median(write);
  // The RGB in these labels holds while every masked pixel is opaque; otherwise encodeWith writes
  // RGBA for all of them.
  const Settings candidates[] = {
      {"RGB, all filters, zlib 6", PNG_ALL_FILTERS, 6, Z_DEFAULT_STRATEGY},
      {"RGB, sub, zlib 1", PNG_FILTER_SUB, 1, Z_DEFAULT_STRATEGY},
      {"RGB, sub, zlib 3", PNG_FILTER_SUB, 3, Z_DEFAULT_STRATEGY},
      {"RGB, up, zlib 3", PNG_FILTER_UP, 3, Z_DEFAULT_STRATEGY},
      {"RGB, paeth, zlib 3", PNG_FILTER_PAETH, 3, Z_DEFAULT_STRATEGY},
      {"RGB, sub|up|paeth, zlib 3", PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH, 3, Z_DEFAULT_STRATEGY},
      {"RGB, sub, zlib 3, rle", PNG_FILTER_SUB, 3, Z_RLE},
  };
  std::printf("  encoder settings (encode only; total = compose + mask + write + encode)\n");
  for (const auto& settings : candidates) {
    std::vector<double> times;
    size_t size = 0;
    for (int k = 0; k < reps; ++k) {
      auto t = Steady::now();
      // The size kept is that of the last run; a size of 0 in the table means the encoder failed.
      size = encodeWith(masked, settings).size();
      times.push_back(millisSince(t));
    }
    // Only the encode step is replaced in the estimate: with 20 ms for the other steps, a 50 ms
    // encode counts as 70 ms, and a 350 ms convert gives 5.00x.
    std::printf("    %-28s encode %7.1f ms  total %7.1f ms  %9zu bytes  speed-up %.2fx, size ratio %.2f\n",
                settings.name, median(times), median(times) + others, size,
                median(convert) / (median(times) + others), static_cast<double>(size) / static_cast<double>(theirSize));
  }
  return 0;
}
