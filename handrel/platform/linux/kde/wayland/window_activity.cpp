#include "platform/linux/kde/wayland/window_activity.h"

#include "platform/linux/kde/protocols/plasma-window-management-client-protocol.h"

namespace handrel::linux_desktop {

struct WindowActivity::Window {
  WindowActivity* owner = nullptr;
  org_kde_plasma_window* proxy = nullptr;
  uint32_t state = 0;
  int32_t pid = 0;
};

namespace {

using Window = WindowActivity::Window;

Window* of(void* data) { return static_cast<Window*>(data); }

void onString(void*, org_kde_plasma_window*, const char*) {}
void onInt(void*, org_kde_plasma_window*, int32_t) {}
void onNothing(void*, org_kde_plasma_window*) {}
void onState(void* data, org_kde_plasma_window*, uint32_t flags) {
  of(data)->state = flags;
  of(data)->owner->windowChanged();
}
void onPid(void* data, org_kde_plasma_window*, uint32_t pid) {
  of(data)->pid = static_cast<int32_t>(pid);
  of(data)->owner->windowChanged();
}
void onUnmapped(void* data, org_kde_plasma_window*) { of(data)->owner->windowGone(of(data)); }
void onParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void onGeometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}
void onMenu(void*, org_kde_plasma_window*, const char*, const char*) {}

const org_kde_plasma_window_listener kWindowListener = {
    onString,  // title_changed
    onString,  // app_id_changed
    onState,
    onInt,     // virtual_desktop_changed
    onString,  // themed_icon_name_changed
    onUnmapped,
    onNothing,  // initial_state
    onParent,
    onGeometry,
    onNothing,  // icon_changed
    onPid,
    onString,  // virtual_desktop_entered
    onString,  // virtual_desktop_left
    onMenu,
    onString,  // activity_entered
    onString,  // activity_left
    onString,  // resource_name_changed
};

const org_kde_plasma_window_management_listener kManagementListener = {
    [](void*, org_kde_plasma_window_management*, uint32_t) {},                 // show_desktop_changed
    [](void*, org_kde_plasma_window_management*, uint32_t) {},                 // window (by number, superseded)
    [](void*, org_kde_plasma_window_management*, wl_array*) {},                // stacking_order_changed
    [](void*, org_kde_plasma_window_management*, const char*) {},              // stacking_order_uuid_changed
    [](void* data, org_kde_plasma_window_management*, uint32_t, const char* uuid) {
      static_cast<WindowActivity*>(data)->windowAnnounced(uuid);
    }};

}  // namespace

WindowActivity::WindowActivity(WaylandSession& session, std::function<void(int32_t)> activated)
    : session_(session), activated_(std::move(activated)) {
  session_.call([&] {
    management_ = static_cast<org_kde_plasma_window_management*>(
        session_.bind(org_kde_plasma_window_management_interface, 16));
    if (management_) org_kde_plasma_window_management_add_listener(management_, &kManagementListener, this);
  });
  // The windows that exist, and their states.
  if (management_) session_.sync(2) && session_.sync(2);
}

WindowActivity::~WindowActivity() {
  session_.call([&] {
    for (auto& [key, window] : windows_) org_kde_plasma_window_destroy(window->proxy);
    windows_.clear();
    if (management_) org_kde_plasma_window_management_destroy(management_);
  });
}

void WindowActivity::windowAnnounced(const std::string& uuid) {
  auto window = std::make_unique<Window>();
  window->owner = this;
  window->proxy = org_kde_plasma_window_management_get_window_by_uuid(management_, uuid.c_str());
  org_kde_plasma_window_add_listener(window->proxy, &kWindowListener, window.get());
  windows_[window.get()] = std::move(window);
}

void WindowActivity::windowGone(Window* window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  org_kde_plasma_window_destroy(window->proxy);
  windows_.erase(it);
  windowChanged();
}

void WindowActivity::windowChanged() {
  int32_t active = 0;
  for (const auto& [key, window] : windows_)
    if (window->state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) active = window->pid;
  int32_t before = 0;
  {
    std::lock_guard lock(mutex_);
    before = activePid_;
    activePid_ = active;
  }
  if (active != 0 && active != before && activated_) activated_(active);
}

int32_t WindowActivity::activePid() const {
  std::lock_guard lock(mutex_);
  return activePid_;
}

}  // namespace handrel::linux_desktop
