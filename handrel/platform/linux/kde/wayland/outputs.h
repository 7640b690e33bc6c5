#pragma once
// The compositor's outputs (displays) in the global coordinate space:
// wl_output for their existence, xdg-output for their name and logical
// rectangle (position and size in global points, after scaling), and KDE's
// output order for the main one (the first in that order; without it, the
// output at the origin).
//
// An output's number is a hash of its name (as "Virtual-0" or "DP-1"), so it
// stays the same across this process's runs and the compositor's restarts.
//
// Threads: the state is kept by the session's dispatch thread; list() may be
// called from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/kde/wayland/wayland_session.h"
#include "values/geometry.h"

struct zxdg_output_manager_v1;
struct kde_output_order_v1;

namespace handrel::linux_desktop {

struct OutputInfo {
  uint32_t id = 0;
  std::string name;
  Rect bounds;  // global top-left coordinates, in points
  bool main = false;
};

// The number of an output name: 32-bit FNV-1a, never 0.
uint32_t outputNumber(const std::string& name);

class Outputs {
 public:
  // Binds what it needs and waits (up to 2 s) for the first state.
  explicit Outputs(WaylandSession& session);
  ~Outputs();
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;

  // The outputs with a known rectangle, the main one first, then in KDE's
  // output order, then the others by number.
  std::vector<OutputInfo> list() const;

  struct Output;
  // Called by an output's listeners on the dispatch thread.
  void apply(Output* output);

 private:
  void added(const WaylandSession::OutputGlobal& global);
  void removed(const WaylandSession::OutputGlobal& global);

  WaylandSession& session_;
  zxdg_output_manager_v1* manager_ = nullptr;  // the dispatch thread's
  kde_output_order_v1* order_ = nullptr;
  std::map<uint32_t, std::unique_ptr<Output>> outputs_;  // by registry name; the dispatch thread's
  std::vector<std::string> pendingOrder_;
  mutable std::mutex mutex_;  // guards what list() reads
  std::map<uint32_t, OutputInfo> done_;  // by registry name: the state of each output's last done event
  std::vector<std::string> orderNames_;
};

}  // namespace handrel::linux_desktop
