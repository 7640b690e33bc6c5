/*
 * Receives video frames from PipeWire nodes and lets other threads read the newest one in place,
 * without a copy. A connection runs a thread loop; streams made on it negotiate a format, then
 * buffers, and from then on the process callback swaps each new frame into the stream's state. Two
 * locks are at work: the loop lock guards calls into PipeWire from outside its thread, and each
 * stream's mutex guards the held buffer and its view. A buffer goes back to PipeWire only after it
 * has been replaced under that mutex, so a reader never sees its pixels overwritten.
 */
#include "platform/linux/gnome/capture/pipewire_frames.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace handrel::linux_desktop {
namespace {

constexpr int kLargestSide = 16384;
// Buffers per stream: one held by this side, one being rendered, one spare.
// (Each is as large as the window's monitor; mutter would make 16.)
constexpr int kBuffers = 3;

// A buffer's content: its pixels in BGRx (or BGRA), the crop inside them.
bool hasPixels(const pw_buffer* buffer) {
  const spa_buffer* b = buffer->buffer;
  if (!b || b->n_datas < 1) return false;
  const spa_data& d = b->datas[0];
  // A chunk of size 0 or one flagged as corrupted carries no picture, even though the buffer
  // itself is mapped.
  return d.data && d.chunk && d.chunk->size > 0 && !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
}

// The crop of a frame, clipped to the buffer's size and to the bytes mapped.
FrameView viewOf(const pw_buffer* buffer, const spa_video_info_raw& format) {
  const spa_buffer* b = buffer->buffer;
  const spa_data& d = b->datas[0];
  const int64_t width = format.size.width, height = format.size.height;
  // A producer that leaves the stride at 0 is taken to pack its rows tightly, at 4 bytes a pixel.
  const int64_t stride = d.chunk->stride > 0 ? d.chunk->stride : width * 4;
  int64_t x = 0, y = 0, w = width, h = height;
  // Without a crop, or with one of zero size, the whole buffer counts as content.
  if (auto* crop = static_cast<spa_meta_region*>(spa_buffer_find_meta_data(b, SPA_META_VideoCrop, sizeof(spa_meta_region)));
      crop && spa_meta_region_is_valid(crop)) {
    x = std::clamp<int64_t>(crop->region.position.x, 0, width);
    y = std::clamp<int64_t>(crop->region.position.y, 0, height);
    w = std::min<int64_t>(crop->region.size.width, width - x);
    h = std::min<int64_t>(crop->region.size.height, height - y);
  }
  // The modulo keeps the offset inside the mapping, and the max avoids a division by zero when
  // maxsize is 0.
  const int64_t offset = d.chunk->offset % std::max<uint32_t>(d.maxsize, 1);
  const int64_t mapped = static_cast<int64_t>(d.maxsize) - offset;
  // Rows that lie wholly inside the mapping.
  if (stride < (x + w) * 4) w = std::max<int64_t>(0, stride / 4 - x);
  // The last row needs only rowBytes, not a full stride. For a 1920 x 1080 buffer of 8294400 bytes
  // with stride 7680 and a crop of 800 x 600 at (100, 50), rowBytes is 3600 and rows is 8290800 /
  // 7680 + 1 = 1080. That leaves 1030 rows below y, so h stays 600 and the data starts 384400
  // bytes in.
  const int64_t rowBytes = (x + w) * 4;
  const int64_t rows = stride > 0 && mapped >= rowBytes ? (mapped - rowBytes) / stride + 1 : 0;
  h = std::clamp<int64_t>(rows - y, 0, h);
  FrameView view;
  view.data = static_cast<const uint8_t*>(d.data) + offset + y * stride + x * 4;
  view.stride = stride;
  view.width = std::max<int64_t>(0, w);
  view.height = h;
  return view;
}

}  // namespace

// Owns the loop, context and core. Its destructor accepts a half-built state, so open can return
// at any failure and leave the cleanup to it.
struct PipeWireConnection::State {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  spa_hook coreListener{};
  // Atomic because the loop's thread sets it while alive reads it from any thread without the loop
  // lock.
  std::atomic<bool> failed{false};

  ~State() {
    // The core is taken down under the loop lock so that no callback runs meanwhile. The lock must
    // be released before the stop, which joins the loop's thread, and the loop goes last because
    // the context uses it.
    if (loop) pw_thread_loop_lock(loop);
    if (core) {
      spa_hook_remove(&coreListener);
      pw_core_disconnect(core);
    }
    if (loop) pw_thread_loop_unlock(loop);
    if (loop) pw_thread_loop_stop(loop);
    if (context) pw_context_destroy(context);
    if (loop) pw_thread_loop_destroy(loop);
  }
};

struct FrameStream::State {
  pw_stream* stream = nullptr;
  spa_hook listener{};
  // Written by the loop's thread once negotiation settles, and used by that same thread to compute
  // each view.
  spa_video_info_raw format{};

  std::mutex mutex;  // guards what follows; taken by PipeWire's thread and readers
  std::condition_variable changed;
  bool formatKnown = false;
  bool failed = false;
  pw_buffer* held = nullptr;  // the newest frame with pixels, not given back yet
  FrameView view;             // its content

  // Failure is final: nothing resets the flag. Waiters are woken so they need not sit out their
  // deadline.
  void fail() {
    std::lock_guard lock(mutex);
    failed = true;
    changed.notify_all();
  }
};

namespace {

void onCoreError(void* data, uint32_t id, int /*seq*/, int /*res*/, const char* /*message*/) {
  // Errors about other objects also arrive here, but only one on the core means the connection
  // itself is lost.
  if (id == PW_ID_CORE) static_cast<PipeWireConnection::State*>(data)->failed = true;
}

const pw_core_events kCoreEvents = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.error = onCoreError;
  return events;
}();

// A stream of mutter's that stops streaming has lost its node: the window
// closed or the session ended.
void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* /*error*/) {
  // Pausing counts as an end only after streaming, since a stream also passes through the paused
  // state while it starts.
  if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED) ||
      (state == PW_STREAM_STATE_PAUSED && old == PW_STREAM_STATE_STREAMING))
    static_cast<FrameStream::State*>(data)->fail();
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto& s = *static_cast<FrameStream::State*>(data);
  // A null param only says that the format was cleared; the last known one is kept.
  if (id != SPA_PARAM_Format || !param) return;
  spa_video_info_raw format{};
  uint32_t mediaType = 0, mediaSubtype = 0;
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
      mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &format) < 0 ||
      (format.format != SPA_VIDEO_FORMAT_BGRx && format.format != SPA_VIDEO_FORMAT_BGRA)) {
    s.fail();
    return;
  }
  {
    std::lock_guard lock(s.mutex);
    s.format = format;
    s.formatKnown = true;
  }
  // Memory this process can map, and the crop of each frame.
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[2];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(kBuffers, 2, 16), SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
  params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
      SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
  // This answer lets PipeWire go on to allocate the buffers, so it has to follow the format.
  pw_stream_update_params(s.stream, params, 2);
}

void onRemoveBuffer(void* data, pw_buffer* buffer) {
  auto& s = *static_cast<FrameStream::State*>(data);
  std::lock_guard lock(s.mutex);
  // The view still points into the removed buffer, so readers must test held before they use it.
  if (s.held == buffer) s.held = nullptr;
}

void onProcess(void* data) {
  auto& s = *static_cast<FrameStream::State*>(data);
  pw_buffer* newest = nullptr;
  // Drains the queue and keeps the last frame with pixels. If A and C have pixels and B between
  // them has none, B and then A are given back at once and C stays.
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(s.stream)) {
    if (hasPixels(buffer)) {
      if (newest) pw_stream_queue_buffer(s.stream, newest);
      newest = buffer;
    } else {
      pw_stream_queue_buffer(s.stream, buffer);  // a frame of metadata only
    }
  }
  if (!newest) return;
  pw_buffer* previous = nullptr;
  {
    std::lock_guard lock(s.mutex);
    // Without a format the size of the picture is unknown, so the frame goes straight back.
    if (!s.formatKnown) {
      previous = newest;
    } else {
      previous = s.held;
      s.held = newest;
      s.view = viewOf(newest, s.format);
      s.changed.notify_all();
    }
  }
  // Readers work under the mutex, so once the swap is done none can still be using the previous
  // buffer.
  if (previous) pw_stream_queue_buffer(s.stream, previous);
}

const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = onStateChanged;
  events.param_changed = onParamChanged;
  events.remove_buffer = onRemoveBuffer;
  events.process = onProcess;
  return events;
}();

}  // namespace

std::unique_ptr<PipeWireConnection> PipeWireConnection::open(std::string& error) {
  // The library is set up once per process, by whichever thread opens the first connection.
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
  auto state = std::make_unique<State>();
  state->loop = pw_thread_loop_new("handrel-cast", nullptr);
  if (!state->loop) {
    error = "cannot make PipeWire's thread loop";
    return nullptr;
  }
  state->context = pw_context_new(pw_thread_loop_get_loop(state->loop), nullptr, 0);
  if (!state->context || pw_thread_loop_start(state->loop) < 0) {
    error = "cannot start PipeWire's thread loop";
    return nullptr;
  }
  // The loop's thread is already running, so connecting and adding the listener must happen under
  // its lock.
  pw_thread_loop_lock(state->loop);
  state->core = pw_context_connect(state->context, nullptr, 0);
  if (state->core) pw_core_add_listener(state->core, &state->coreListener, &kCoreEvents, state.get());
  pw_thread_loop_unlock(state->loop);
  if (!state->core) {
    error = "cannot connect to the PipeWire daemon (mutter's screen cast streams go through it)";
    return nullptr;
  }
  return std::unique_ptr<PipeWireConnection>(new PipeWireConnection(std::move(state)));
}

PipeWireConnection::PipeWireConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeWireConnection::~PipeWireConnection() = default;

bool PipeWireConnection::alive() const { return !state_->failed; }

std::unique_ptr<FrameStream> PipeWireConnection::stream(uint32_t node, std::string& error) {
  auto state = std::make_unique<FrameStream::State>();
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_rectangle size = SPA_RECTANGLE(1280, 800), smallest = SPA_RECTANGLE(1, 1),
                largest = SPA_RECTANGLE(kLargestSide, kLargestSide);
  // A rate of 0/1 means a variable frame rate, which suits a source that sends frames only on
  // change.
  spa_fraction rate = SPA_FRACTION(0, 1), slowest = SPA_FRACTION(0, 1), fastest = SPA_FRACTION(1000, 1);
  const spa_pod* params[1];
  // The first value of the choice is the default and the rest are the alternatives, which is why
  // BGRx appears twice. These are the two formats that onParamChanged accepts.
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
      SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));

  pw_thread_loop_lock(state_->loop);
  state->stream = pw_stream_new(state_->core, "handrel-capture",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  int connected = -1;
  if (state->stream) {
    pw_stream_add_listener(state->stream, &state->listener, &kStreamEvents, state.get());
    // MAP_BUFFERS has PipeWire map the shared memory, which gives hasPixels and viewOf a data
    // pointer to read.
    connected = pw_stream_connect(state->stream, PW_DIRECTION_INPUT, node,
                                  static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                  params, 1);
    if (connected < 0) {
      // The raw stream has no owner yet, and FrameStream::State does not destroy it, so a refusal
      // must be undone here while the loop is still locked.
      spa_hook_remove(&state->listener);
      pw_stream_destroy(state->stream);
    }
  }
  pw_thread_loop_unlock(state_->loop);
  if (connected < 0) {
    error = "PipeWire refused a stream of node " + std::to_string(node);
    return nullptr;
  }
  return std::unique_ptr<FrameStream>(new FrameStream(*this, std::move(state)));
}

FrameStream::FrameStream(PipeWireConnection& connection, std::unique_ptr<State> state)
    : connection_(connection), state_(std::move(state)) {}

FrameStream::~FrameStream() {
  // Under the loop lock no callback can be running, and with the listener removed first,
  // destroying the stream calls nothing back into this state. It is freed only after that.
  pw_thread_loop_lock(connection_.state_->loop);
  spa_hook_remove(&state_->listener);
  pw_stream_destroy(state_->stream);  // its buffers go with it, the held one too
  pw_thread_loop_unlock(connection_.state_->loop);
}

bool FrameStream::waitForFrame(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_until(lock, deadline, [&] { return state_->held || state_->failed; });
  // A frame that came before a failure still counts, so true does not mean the stream is live.
  return state_->held != nullptr;
}

bool FrameStream::failed() const {
  std::lock_guard lock(state_->mutex);
  return state_->failed;
}

bool FrameStream::withNewestFrame(const std::function<void(const FrameView&)>& use) {
  // The mutex stays locked during the call, so a slow reader holds up PipeWire's thread at its
  // next frame. The callback must not call this stream's own methods, which would lock the same
  // mutex again.
  std::lock_guard lock(state_->mutex);
  if (!state_->held) return false;
  use(state_->view);
  return true;
}

}  // namespace handrel::linux_desktop
