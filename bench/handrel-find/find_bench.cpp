// Element search cost over a simulated tree of 100,000 elements.
//
// One application window holds 1,000 sections (groups) of 99 elements each:
// titled buttons, static texts, text fields with placeholders and
// identifiers, check boxes with separate title elements, untitled images.
// Several searches run over the whole tree (the depth and time bounds never
// stop them: the simulated service answers at once on virtual time) and the
// benchmark reports the wall time per visited element, and the accessibility
// calls per visited element, for each.
//
//   find_bench [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accessibility/element_search.h"
#include "channel/request_loop.h"
#include "platform/sim/sim_desktop.h"

namespace {

using handrel::Json;
using Steady = std::chrono::steady_clock;

constexpr int kSections = 1000;
constexpr int kPerSection = 99;
constexpr int kVisited = 1 + kSections * (1 + kPerSection);  // the window, the sections, their elements

Json element(int section, int k) {
  std::string tag = std::to_string(section) + "-" + std::to_string(k);
  Json frame = Json::array({10 * (k % 10), 30 * section, 80, 20});
  switch (k % 5) {
    case 0:
      return {{"role", "AXButton"}, {"title", "Button " + tag}, {"frame", frame}, {"actions", {"AXPress"}}};
    case 1:
      return {{"role", "AXStaticText"}, {"value", "Label text " + tag}, {"frame", frame}, {"id", "label-" + tag}};
    case 2:
      return {{"role", "AXTextField"}, {"placeholder", "Type here " + tag}, {"identifier", "field-" + tag},
              {"value", "some value"}, {"frame", frame}};
    case 3:
      return {{"role", "AXCheckBox"}, {"title_element", "label-" + std::to_string(section) + "-" + std::to_string(k - 2)},
              {"value", k % 2}, {"frame", frame}};
    default:
      return {{"role", "AXImage"}, {"frame", frame}};
  }
}

Json bigScene() {
  Json sections = Json::array();
  for (int s = 0; s < kSections; ++s) {
    Json children = Json::array();
    for (int k = 0; k < kPerSection; ++k) children.push_back(element(s, k));
    if (s % 100 == 7) children[0]["title"] = "Needle " + std::to_string(s);
    sections.push_back({{"role", "AXGroup"}, {"frame", {0, 30 * s, 800, 30}}, {"children", std::move(children)}});
  }
  Json window = {{"role", "AXWindow"}, {"title", "Big"}, {"frame", {0, 0, 800, 30000}}, {"window_number", 7},
                 {"children", std::move(sections)}};
  Json scene = Json::object();
  scene["apps"] = Json::array({{{"pid", 1}, {"name", "Big"}, {"ax", {{"windows", Json::array({window})}}}}});
  scene["windows"] = Json::parse(R"([{"id": 7, "pid": 1, "box": [0, 0, 800, 30000]}])");
  return scene;
}

// The service calls a search cannot do without, made directly on the seam:
// role, title and description of every element and its child lists.
void bareWalk(handrel::platform::Accessibility& ax, const handrel::platform::ElementRef& element) {
  for (const char* name : {"AXRole", "AXTitle", "AXDescription"}) ax.copyAttribute(element, name);
  auto visible = ax.copyAttribute(element, "AXVisibleChildren");
  auto all = ax.copyAttribute(element, "AXChildren");
  if (!all.ok()) return;
  if (auto* children = std::get_if<handrel::platform::ElementList>(&all.value))
    for (const auto& child : *children) bareWalk(ax, child);
}

struct Case {
  const char* label;
  Json request;
};

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  auto scene = handrel::sim::Scene::fromJson(bigScene());
  handrel::sim::SimDesktop desktop(scene);
  auto& platform = desktop.platform();
  handrel::HelperState state;
  handrel::initializeState(platform, state);
  handrel::Context context{platform, state, desktop.limits()};

  const Case cases[] = {
      {"name (substring, any role)", {{"name", "needle"}}},
      {"name, exact", {{"name", "Needle 7"}, {"exact", true}}},
      {"roles [AXButton], no name", {{"roles", {"AXButton"}}}},
      {"roles [AXCheckBox], name via title element", {{"roles", {"AXCheckBox"}}, {"name", "label text 500-1"}}},
      {"automation_id", {{"automation_id", "field-500-2"}}},
      {"roles [AXMenuItem] (menu pass, none)", {{"roles", {"AXMenuItem"}}}},
  };

  auto window = std::get<handrel::platform::ElementList>(
      platform.accessibility.copyAttribute(platform.accessibility.applicationElement(1), "AXWindows").value)[0];
  desktop.accessibility.setCounting(false);
  std::vector<double> bare;
  for (int r = 0; r < reps; ++r) {
    auto start = Steady::now();
    bareWalk(platform.accessibility, window);
    bare.push_back(std::chrono::duration<double>(Steady::now() - start).count());
  }
  std::sort(bare.begin(), bare.end());
  double bareMedian = bare[bare.size() / 2];

  std::printf("find over %d visited elements (1 window, %d sections x %d), %d repetitions, median\n\n", kVisited,
              kSections, kPerSection, reps);
  std::printf("service floor (5 calls per element, no core): %.1f ms, %.0f ns per element\n\n", bareMedian * 1e3,
              bareMedian * 1e9 / kVisited);
  std::printf("%-44s %8s %8s %10s %12s\n", "search", "total", "ms", "ns/elem", "calls/elem");
  for (const auto& c : cases) {
    Json request = c.request;
    request["pid"] = 1;
    request["hwnd"] = 7;
    desktop.accessibility.setCounting(true);
    desktop.accessibility.resetCalls();
    Json reply = handrel::findElements(context, request);
    double callsPerElement = static_cast<double>(desktop.accessibility.totalCalls()) / kVisited;
    desktop.accessibility.setCounting(false);

    std::vector<double> seconds;
    for (int r = 0; r < reps; ++r) {
      auto start = Steady::now();
      handrel::findElements(context, request);
      seconds.push_back(std::chrono::duration<double>(Steady::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[seconds.size() / 2];
    std::printf("%-44s %8lld %8.1f %10.0f %12.2f\n", c.label, static_cast<long long>(reply["total"].get<int64_t>()),
                median * 1e3, median * 1e9 / kVisited, callsPerElement);
  }
  return 0;
}
