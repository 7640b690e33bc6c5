#pragma once
// Frames of screen-cast streams from PipeWire (libpipewire-0.3): one
// connection to the PipeWire daemon with a thread of its own, and per
// stream a consumer that keeps the newest frame that carries pixels.
//
// Frames arrive in shared memory (mutter sends shared-memory buffers when it
// renders without a GPU, and always when, as here, the consumer offers no
// DMA-BUF modifiers), BGRx, with the rectangle that holds the content
// (SPA_META_VideoCrop: a window inside its monitor-sized buffer). A stream
// sends a frame when it starts and then only when what it shows changes,
// so the newest frame is what the screen shows.
//
// Thread-safe: streams are made, read and ended from any thread; PipeWire
// calls them back on its own thread.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/gnome/capture/cast_pixels.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace handrel::linux_desktop {

class FrameStream;

class PipeWireConnection {
 public:
  // Connects to the PipeWire daemon of this session (PIPEWIRE_REMOTE, else
  // pipewire-0 in XDG_RUNTIME_DIR); nullptr with `error` set when it cannot.
  static std::unique_ptr<PipeWireConnection> open(std::string& error);
  // Every stream made through this connection must be gone first.
  ~PipeWireConnection();
  PipeWireConnection(const PipeWireConnection&) = delete;
  PipeWireConnection& operator=(const PipeWireConnection&) = delete;

  // A consumer of `node`'s frames, connecting in the background; nullptr
  // with `error` set when PipeWire refuses it at once.
  std::unique_ptr<FrameStream> stream(uint32_t node, std::string& error);

  // False once the daemon reported an error on the connection (it went away).
  bool alive() const;

  struct State;  // the loop, context and core (defined with the code)

 private:
  explicit PipeWireConnection(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend class FrameStream;
};

class FrameStream {
 public:
  ~FrameStream();  // gives the held frame back and disconnects
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  // Waits until the stream holds a frame, or has failed, or `deadline`
  // passes; true when it holds one.
  bool waitForFrame(std::chrono::steady_clock::time_point deadline);
  // True once the stream ended or failed (its node went away: the window
  // closed, the session stopped).
  bool failed() const;
  // Calls `use` with the content of the newest frame (its crop, clipped to
  // the buffer), on the calling thread, while no newer frame replaces it;
  // false without a call when the stream holds none.
  bool withNewestFrame(const std::function<void(const FrameView&)>& use);

  struct State;  // what PipeWire's thread shares with the readers (defined with the code)

 private:
  FrameStream(PipeWireConnection& connection, std::unique_ptr<State> state);
  PipeWireConnection& connection_;
  std::unique_ptr<State> state_;
  friend class PipeWireConnection;
};

}  // namespace handrel::linux_desktop
