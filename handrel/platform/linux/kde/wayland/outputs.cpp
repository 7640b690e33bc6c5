#include "platform/linux/kde/wayland/outputs.h"

#include <algorithm>

#include "platform/linux/kde/protocols/kde-output-order-v1-client-protocol.h"
#include "platform/linux/kde/protocols/xdg-output-unstable-v1-client-protocol.h"

namespace handrel::linux_desktop {

// One output: what its events said so far, applied on wl_output.done.
struct Outputs::Output {
  Outputs* owner = nullptr;
  uint32_t registryName = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  std::string name;
  Rect logical;
  bool hasPosition = false, hasSize = false;
};

namespace {

using Output = Outputs::Output;

void onGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}
void onMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void onScale(void*, wl_output*, int32_t) {}
void onName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name; }
void onDescription(void*, wl_output*, const char*) {}

void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* o = static_cast<Output*>(data);
  o->logical.x = x;
  o->logical.y = y;
  o->hasPosition = true;
}
void onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* o = static_cast<Output*>(data);
  o->logical.width = width;
  o->logical.height = height;
  o->hasSize = true;
}
// The state so far becomes the output's (wl_output.done; xdg-output's own
// done from compositors that send it).
void applyState(Output* o);
void onXdgDone(void* data, zxdg_output_v1*) { applyState(static_cast<Output*>(data)); }
void onXdgName(void* data, zxdg_output_v1*, const char* name) { static_cast<Output*>(data)->name = name; }
void onXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgListener = {onLogicalPosition, onLogicalSize, onXdgDone, onXdgName,
                                              onXdgDescription};

}  // namespace

void Outputs::apply(Output* o) {
  if (!o->hasPosition || !o->hasSize) return;
  OutputInfo info{outputNumber(o->name.empty() ? std::to_string(o->registryName) : o->name), o->name, o->logical,
                  false};
  std::lock_guard lock(mutex_);
  done_[o->registryName] = info;
}

namespace {
void applyState(Output* o) { o->owner->apply(o); }
}  // namespace

uint32_t outputNumber(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash ? hash : 1;
}

Outputs::Outputs(WaylandSession& session) : session_(session) {
  static const kde_output_order_v1_listener orderListener = {
      [](void* data, kde_output_order_v1*, const char* name) {
        static_cast<Outputs*>(data)->pendingOrder_.emplace_back(name);
      },
      [](void* data, kde_output_order_v1*) {
        auto* self = static_cast<Outputs*>(data);
        std::lock_guard lock(self->mutex_);
        self->orderNames_.swap(self->pendingOrder_);
        self->pendingOrder_.clear();
      }};
  session_.call([&] {
    manager_ = static_cast<zxdg_output_manager_v1*>(session_.bind(zxdg_output_manager_v1_interface, 3));
    order_ = static_cast<kde_output_order_v1*>(session_.bind(kde_output_order_v1_interface, 1));
    if (order_) kde_output_order_v1_add_listener(order_, &orderListener, this);
  });
  session_.watchOutputs([this](const WaylandSession::OutputGlobal& g) { added(g); },
                        [this](const WaylandSession::OutputGlobal& g) { removed(g); });
  session_.sync(2);
}

Outputs::~Outputs() {
  session_.watchOutputs(nullptr, nullptr);  // destroys each output's objects through removed()
  session_.call([&] {
    if (order_) kde_output_order_v1_destroy(order_);
    if (manager_) zxdg_output_manager_v1_destroy(manager_);
  });
}

void Outputs::added(const WaylandSession::OutputGlobal& global) {
  static const wl_output_listener listener = {
      onGeometry,
      onMode,
      [](void* data, wl_output*) { applyState(static_cast<Output*>(data)); },
      onScale,
      onName,
      onDescription};
  auto output = std::make_unique<Output>();
  output->owner = this;
  output->registryName = global.name;
  output->output = global.output;
  wl_output_add_listener(global.output, &listener, output.get());
  if (manager_) {
    output->xdg = zxdg_output_manager_v1_get_xdg_output(manager_, global.output);
    zxdg_output_v1_add_listener(output->xdg, &kXdgListener, output.get());
  }
  outputs_[global.name] = std::move(output);
}

void Outputs::removed(const WaylandSession::OutputGlobal& global) {
  auto it = outputs_.find(global.name);
  if (it == outputs_.end()) return;
  if (it->second->xdg) zxdg_output_v1_destroy(it->second->xdg);
  outputs_.erase(it);
  std::lock_guard lock(mutex_);
  done_.erase(global.name);
}

std::vector<OutputInfo> Outputs::list() const {
  std::lock_guard lock(mutex_);
  std::vector<OutputInfo> list;
  for (const auto& [name, info] : done_) list.push_back(info);
  const auto rank = [&](const OutputInfo& o) {
    auto it = std::find(orderNames_.begin(), orderNames_.end(), o.name);
    return it == orderNames_.end() ? orderNames_.size() : static_cast<size_t>(it - orderNames_.begin());
  };
  std::sort(list.begin(), list.end(), [&](const OutputInfo& a, const OutputInfo& b) {
    return std::make_pair(rank(a), a.id) < std::make_pair(rank(b), b.id);
  });
  // Without an order, the output at the origin is the main one.
  auto main = list.begin();
  if (orderNames_.empty())
    main = std::find_if(list.begin(), list.end(), [](const OutputInfo& o) { return o.bounds.x == 0 && o.bounds.y == 0; });
  if (main == list.end()) main = list.begin();
  if (main != list.end()) {
    main->main = true;
    std::rotate(list.begin(), main, main + 1);
  }
  return list;
}

}  // namespace handrel::linux_desktop
