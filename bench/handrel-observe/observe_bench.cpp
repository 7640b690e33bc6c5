// Observation cost over a simulated tree of 100,000 elements.
//
// Runs axTree with "max" 300, 3000 and unbounded over one application whose
// window holds 1,000 sections of 99 elements (titled buttons, static texts,
// untitled images, empty groups, zero-width buttons), and reports, per
// element visited, the time the core spends outside the accessibility
// service and the number of service calls. For comparison it runs the same
// walk the straightforward way: reading every record attribute of every
// visited element before deciding whether it earns a record.
//
//   observe_bench [repetitions] [sections of 99 elements, default 1000]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <time.h>

#include "accessibility/attributes.h"
#include "accessibility/observation.h"
#include "accessibility/roles.h"
#include "channel/request_loop.h"
#include "platform/sim/sim_desktop.h"

namespace {

using handrel::Json;
using namespace handrel::platform;
using Steady = std::chrono::steady_clock;

// Forwards to the simulated service and, while recording, keeps every call
// as a closure so the same calls can later be replayed without the core.
class RecordingAccessibility : public Accessibility {
 public:
  explicit RecordingAccessibility(Accessibility& inner) : inner_(inner) {}
  bool recording = false;
  std::vector<std::function<void()>> replay;

  template <typename F>
  auto call(F f) {
    if (recording) replay.emplace_back([f] { f(); });
    return f();
  }
  bool isProcessTrusted() override { return inner_.isProcessTrusted(); }
  ElementRef applicationElement(int32_t pid) override { return call([this, pid] { return inner_.applicationElement(pid); }); }
  ElementRef systemWideElement() override { return call([this] { return inner_.systemWideElement(); }); }
  AxResult<AttrValue> copyAttribute(const ElementRef& e, const std::string& n) override {
    return call([this, e, n] { return inner_.copyAttribute(e, n); });
  }
  AxError setAttribute(const ElementRef& e, const std::string& n, const AttrValue& v) override {
    return call([this, e, n, v] { return inner_.setAttribute(e, n, v); });
  }
  AxResult<bool> isAttributeSettable(const ElementRef& e, const std::string& n) override {
    return call([this, e, n] { return inner_.isAttributeSettable(e, n); });
  }
  AxError performAction(const ElementRef& e, const std::string& a) override {
    return call([this, e, a] { return inner_.performAction(e, a); });
  }
  AxResult<StringList> actionNames(const ElementRef& e) override { return call([this, e] { return inner_.actionNames(e); }); }
  AxResult<ElementRef> elementAtPosition(const ElementRef& r, float x, float y) override {
    return call([this, r, x, y] { return inner_.elementAtPosition(r, x, y); });
  }
  AxResult<int32_t> pid(const ElementRef& e) override { return call([this, e] { return inner_.pid(e); }); }
  AxResult<uint32_t> windowNumber(const ElementRef& e) override { return call([this, e] { return inner_.windowNumber(e); }); }
  AxError setMessagingTimeout(const ElementRef& e, float s) override {
    return call([this, e, s] { return inner_.setMessagingTimeout(e, s); });
  }
  bool equal(const ElementRef& a, const ElementRef& b) override { return call([this, a, b] { return inner_.equal(a, b); }); }

 private:
  Accessibility& inner_;
};

// CPU time of this thread: on a shared machine wall time mostly measures the
// other processes.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Json bigScene(int count) {
  Json sections = Json::array();
  for (int s = 0; s < count; ++s) {
    Json kids = Json::array();
    for (int k = 0; k < 99; ++k) {
      double y = 30 + (s * 99 + k) % 700;
      Json box = Json::array({10 + k, y, 40, 18});
      switch (k % 5) {
        case 0: kids.push_back({{"role", "AXButton"}, {"title", "Button " + std::to_string(k)}, {"frame", box}}); break;
        case 1: kids.push_back({{"role", "AXStaticText"}, {"value", "Label text " + std::to_string(k)}, {"frame", box}}); break;
        case 2: kids.push_back({{"role", "AXImage"}, {"frame", box}}); break;
        case 3: kids.push_back({{"role", "AXGroup"}, {"frame", box}}); break;
        default: kids.push_back({{"role", "AXButton"}, {"title", "thin"}, {"frame", {10, y, 0, 18}}}); break;
      }
    }
    sections.push_back({{"role", "AXGroup"}, {"frame", {0, 25, 1400, 800}}, {"children", kids}});
  }
  Json window = {{"id", "w"}, {"role", "AXWindow"}, {"title", "Big"}, {"frame", {0, 25, 1400, 800}},
                 {"children", sections}};
  return {{"apps", Json::array({{{"pid", 100}, {"ax", {{"windows", Json::array({window})}, {"focused_window", "w"}}}}})}};
}

// The straightforward walk: every attribute of every element, then decide,
// building the same records.
struct NaiveWalk {
  Accessibility& ax;
  const std::set<std::string>& keepRoles;
  const std::set<std::string>& textRoles;
  int64_t maxElems;
  Json records = Json::array();
  std::vector<ElementRef> elements;
  void walk(const ElementRef& e, int depth) {
    if (static_cast<int64_t>(records.size()) >= maxElems || depth > 40) return;
    namespace ax_ = handrel::ax;
    std::string role = ax_::str(ax, e, "AXRole");
    auto frame = ax_::frame(ax, e);
    Json r = {{"i", records.size()}, {"role", role}, {"subrole", ax_::str(ax, e, "AXSubrole")},
              {"title", ax_::str(ax, e, "AXTitle")}, {"desc", ax_::str(ax, e, "AXDescription")},
              {"box", frame ? Json::array({frame->x, frame->y, frame->width, frame->height}) : Json::array()}};
    r.update(ax_::valueSlice(ax, e, role, 6000, textRoles));
    std::string placeholder = ax_::str(ax, e, "AXPlaceholderValue");
    if (!placeholder.empty()) r["placeholder"] = placeholder;
    if (ax_::boolAttr(ax, e, "AXEnabled") == false) r["disabled"] = true;
    if (ax_::boolAttr(ax, e, "AXFocused") == true) r["focused"] = true;
    if (ax_::boolAttr(ax, e, "AXSelected") == true) r["selected"] = true;
    bool visible = frame && frame->width > 0 && frame->height > 0;
    bool text = !r["title"].get<std::string>().empty() || !r["desc"].get<std::string>().empty() ||
                !placeholder.empty() || !r["value"].get<std::string>().empty();
    if (visible && keepRoles.count(role) && (text || handrel::isAlwaysKeptRole(role))) {
      records.push_back(std::move(r));
      elements.push_back(e);
    }
    for (const auto& child : ax_::children(ax, e, role)) walk(child, depth + 1);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int sections = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;  // of 99 elements each
  auto buildStart = Steady::now();
  handrel::sim::SimDesktop desktop(handrel::sim::Scene::fromJson(bigScene(sections)));
  std::printf("tree of %d elements built in %.2f s; %d repetitions, best run shown\n\n", sections * 100 + 1,
              std::chrono::duration<double>(Steady::now() - buildStart).count(), repetitions);

  RecordingAccessibility recorder(desktop.accessibility);
  Platform platform{desktop.clock, recorder, desktop.events, desktop.workspace, desktop.bundles,
                    desktop.windowServer, desktop.screenCapture, desktop.textRecognizer};
  handrel::HelperState state;
  handrel::initializeState(platform, state);
  handrel::Context context{platform, state, desktop.limits()};
  desktop.accessibility.setCounting(false);

  std::printf("%-22s %7s %8s %8s %10s %10s %12s %11s\n", "walk", "max", "records", "visited", "total ms",
              "service ms", "core ns/elem", "calls/elem");
  // `run` performs one walk and returns its record count and the reply, which is released
  // after the clock stops (the request loop releases it after writing it).
  auto report = [&](const char* name, int64_t max, const std::function<std::pair<int64_t, Json>()>& run) {
    auto seconds = [](auto&& f) {
      double start = cpuSeconds();
      f();
      return cpuSeconds() - start;
    };
    // Record the calls of one walk, and count the elements it visits.
    desktop.accessibility.setCounting(true);
    desktop.accessibility.resetCalls();
    recorder.replay.clear();
    recorder.recording = true;
    int64_t records = run().first;
    recorder.recording = false;
    desktop.accessibility.setCounting(false);
    uint64_t visited = desktop.accessibility.calls("copy:AXRole");
    double bestTotal = 1e9, bestService = 1e9;
    for (int r = 0; r < repetitions; ++r) {
      std::pair<int64_t, Json> result;
      bestTotal = std::min(bestTotal, seconds([&] { result = run(); }));
      bestService = std::min(bestService, seconds([&] {
        for (auto& call : recorder.replay) call();
      }));
    }
    std::printf("%-22s %7lld %8lld %8llu %10.2f %10.2f %12.0f %11.2f\n", name, static_cast<long long>(max),
                static_cast<long long>(records), static_cast<unsigned long long>(visited), bestTotal * 1e3,
                bestService * 1e3, (bestTotal - bestService) * 1e9 / visited,
                static_cast<double>(recorder.replay.size()) / visited);
  };
  for (int64_t max : {int64_t{300}, int64_t{3000}, int64_t{1000000}}) {
    report("axTree", max, [&] {
      Json reply = handrel::axTree(context, 100, max, 6000, 3.0, true);
      return std::pair<int64_t, Json>(reply["elements"].size(), std::move(reply));
    });
    report("read-everything walk", max, [&] {
      NaiveWalk naive{recorder, state.keepRoles, state.textRoles, max};
      auto app = recorder.applicationElement(100);
      naive.walk(handrel::ax::elementAttr(recorder, app, "AXFocusedWindow"), 0);
      return std::pair<int64_t, Json>(naive.records.size(), std::move(naive.records));
    });
  }
  std::printf("\ntimes are CPU time of the walking thread, best of the repetitions;\n"
              "service ms: the same service calls replayed without the core (an indirect call each);\n"
              "core ns/elem = (total - service) / visited elements.\n");
  return 0;
}
