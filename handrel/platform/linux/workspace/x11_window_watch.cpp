#include "platform/linux/workspace/x11_window_watch.h"

#include "platform/linux/window_server/client_window.h"
#include "platform/linux/x11/ewmh.h"
#include "platform/linux/x11/x_connection.h"

namespace handrel::linux_desktop {
namespace {

class X11WindowWatch : public WindowWatch {
 public:
  explicit X11WindowWatch(std::unique_ptr<XConnection> x) : x_(std::move(x)) {}

  // The first client window of `pid` in client-list order that is on
  // screen: mutter lists a window some time before it maps its frame.
  bool hasWindow(int32_t pid) override {
    for (Window window : clientList(*x_)) {
      if (windowPid(*x_, window) != pid) continue;
      auto read = readClientWindow(*x_, window, ReadDepth::Geometry);
      if (read && read->viewable) {
        found_ = window;
        return true;
      }
    }
    return false;
  }

  void activate(int32_t) override {
    if (found_ != None) requestActivation(*x_, found_, activeWindow(*x_).value_or(None));
  }

 private:
  std::unique_ptr<XConnection> x_;
  Window found_ = None;
};

}  // namespace

WindowWatchOpener x11WindowWatches() {
  return []() -> std::unique_ptr<WindowWatch> {
    auto x = XConnection::open();
    if (!x) return nullptr;
    return std::make_unique<X11WindowWatch>(std::move(x));
  };
}

}  // namespace handrel::linux_desktop
