#pragma once
// org.gnome.Mutter.ScreenCast on a private session-bus connection of its
// own: one screen-cast session per stream, started without a prompt (mutter
// lets any session-bus client cast), its PipeWire node announced by the
// stream's PipeWireStreamAdded signal, its end by the session's Closed.
//
// Mutter ends a connection's sessions when the connection closes, so
// nothing outlives this object. While any session runs, GNOME's top bar
// shows its screen-sharing indicator.
//
// Thread-safe: every call may come from any thread. The signals are taken
// off GDBus's worker thread by a filter (no GLib main context is involved)
// and only from the peer that owns mutter's ScreenCast name.

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/gnome/capture/cast_layout.h"

namespace handrel::linux_desktop {

using Deadline = std::chrono::steady_clock::time_point;

class ScreenCastBus {
 public:
  // Connects to the session bus; nullptr with `error` set when the bus or
  // mutter's ScreenCast service cannot be reached.
  static std::unique_ptr<ScreenCastBus> open(std::string& error);
  ~ScreenCastBus();
  ScreenCastBus(const ScreenCastBus&) = delete;
  ScreenCastBus& operator=(const ScreenCastBus&) = delete;

  struct Started {
    std::string session;  // object path, for stop()
    uint32_t node = 0;    // the PipeWire node that carries the frames
  };
  enum class Failure {
    None,
    TargetGone,  // mutter refused to record it (a window that no longer exists)
    Service,     // the bus or mutter failed, or the deadline passed
  };
  struct Outcome {
    Started started;  // when `failure` is None
    Failure failure = Failure::Service;
    std::string error;
  };
  // For each target, a session with one stream of it (cursor hidden or
  // embedded as it asks), started, once mutter has announced the stream's
  // node; or why not (any session made for a failed target is stopped).
  // The sessions of all targets are made together, by `deadline`.
  std::vector<Outcome> start(const std::vector<CastTarget>& targets, Deadline deadline);

  // True once mutter closed the session (its window closed, its monitor
  // went away).
  bool closed(const std::string& session);
  // Ends a session (a session already gone is no error).
  void stop(const std::string& session);

  // False once the connection closed or mutter's ScreenCast name changed
  // hands (a restarted compositor): every session is gone then.
  bool alive();

  struct Signals;  // what the filter shares with the callers (defined with the code)

 private:
  ScreenCastBus(GDBusConnection* connection, std::shared_ptr<Signals> signals, guint filter);

  GDBusConnection* connection_;
  std::shared_ptr<Signals> signals_;
  guint filter_;
};

}  // namespace handrel::linux_desktop
