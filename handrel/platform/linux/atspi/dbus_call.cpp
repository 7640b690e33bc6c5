#include "platform/linux/atspi/dbus_call.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace handrel::linux_desktop {

// The calls of one batch and their replies. Guarded by the connection's
// router mutex (below), which the worker thread holds while it hands a reply
// over.
struct CallBatch::State {
  std::condition_variable done;
  std::deque<Reply> replies;
  std::deque<Handler> handlers;  // by call; an empty one keeps the reply
  std::deque<Call> unsent;       // the calls from index `sent` on
  size_t sent = 0;
  size_t remaining = 0;  // sent and not answered
  size_t wakeAt = 0;     // the caller is woken when `remaining` falls to this
  size_t window = 0;     // calls in flight at most
  std::vector<guint32> serials;
  std::chrono::steady_clock::time_point lastSent{};
  // Handlers run only while the caller waits in run(); replies that come
  // while it still adds calls wait here.
  bool awaiting = false;
  std::vector<std::pair<size_t, Reply>> early;

  // Hands a reply to its handler, or keeps it.
  void take(size_t index, Reply reply) {
    if (!awaiting) {
      early.emplace_back(index, std::move(reply));
      return;
    }
    const Handler& handler = handlers[index];
    if (handler) handler(std::move(reply));
    else replies[index] = std::move(reply);
  }
  void takeEarly() {
    awaiting = true;
    for (auto& [index, reply] : early) take(index, std::move(reply));
    early.clear();
  }
};

// Takes the replies of batches off a connection's worker thread (a filter
// on the connection), so that a calling thread is woken once per batch, when
// its last reply is in, instead of once per reply. One per connection,
// attached to it and freed with it.
struct ReplyRouter {
  std::mutex mutex;  // guards `waiting` and the batches it points to
  std::unordered_map<guint32, std::pair<CallBatch::State*, size_t>> waiting;  // serial → batch, index
};

namespace {

using platform::AxError;

// The longest a batch sleeps before it looks again whether the connection has closed, since a
// close brings no reply to wake it.
constexpr auto kClosedCheck = std::chrono::milliseconds(50);

const char* destinationOf(const Call& call) { return call.destination.empty() ? nullptr : call.destination.c_str(); }

// A message bus refuses a connection more calls awaiting replies than its
// limit (dbus-daemon's max_replies_per_connection: 128 by default, 50,000 on
// the accessibility bus): over a bus a batch keeps at most this many in
// flight, sending more as replies come. A peer-to-peer connection has no
// such limit.
constexpr size_t kBusWindow = 64;

constexpr const char* kRouterKey = "handrel-reply-router";

GDBusMessage* routeReply(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (!incoming) return message;
  GDBusMessageType type = g_dbus_message_get_message_type(message);
  if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) return message;
  auto& router = *static_cast<ReplyRouter*>(data);
  std::lock_guard lock(router.mutex);
  auto it = router.waiting.find(g_dbus_message_get_reply_serial(message));
  if (it == router.waiting.end()) return message;  // another caller's reply
  auto [batch, index] = it->second;
  router.waiting.erase(it);
  Reply reply;
  if (type == G_DBUS_MESSAGE_TYPE_ERROR) {
    GError* error = nullptr;
    g_dbus_message_to_gerror(message, &error);
    reply.error = errorOf(error);
    g_clear_error(&error);
  } else {
    GVariant* body = g_dbus_message_get_body(message);
    reply.error = AxError::Success;
    reply.value.reset(body ? g_variant_ref(body) : g_variant_ref_sink(g_variant_new("()")));
  }
  batch->take(index, std::move(reply));
  if (--batch->remaining == batch->wakeAt) batch->done.notify_one();
  g_object_unref(message);
  return nullptr;
}

// The connection's router, attached (with its filter) on first use.
ReplyRouter& routerOf(GDBusConnection* connection) {
  if (auto* router = static_cast<ReplyRouter*>(g_object_get_data(G_OBJECT(connection), kRouterKey))) return *router;
  auto* router = new ReplyRouter;
  auto destroy = [](gpointer data) { delete static_cast<ReplyRouter*>(data); };
  if (!g_object_replace_data(G_OBJECT(connection), kRouterKey, nullptr, router, destroy, nullptr)) {
    delete router;  // another thread attached one first
    return *static_cast<ReplyRouter*>(g_object_get_data(G_OBJECT(connection), kRouterKey));
  }
  g_dbus_connection_add_filter(connection, routeReply, router, nullptr);
  return *router;
}

}  // namespace

bool Reply::ok() const { return error == AxError::Success; }

AxError errorOf(const GError* error) {
  // A failure without details still has to read as a failure.
  if (!error) return AxError::Failure;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
    return AxError::CannotComplete;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY))
    return AxError::AttributeUnsupported;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
    return AxError::InvalidUIElement;
  return AxError::Failure;
}

Reply callSync(GDBusConnection* connection, Call call, int timeoutMs) {
  Reply reply;
  if (!connection) {
    // No call will consume the parameters here, so a floating variant is sunk and dropped to free
    // it.
    if (call.parameters) g_variant_unref(g_variant_ref_sink(call.parameters));
    reply.error = AxError::InvalidUIElement;
    return reply;
  }
  GError* error = nullptr;
  GVariant* value = g_dbus_connection_call_sync(connection, destinationOf(call), call.path.c_str(), call.interface,
                                                call.method, call.parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                timeoutMs, nullptr, &error);
  if (value) {
    reply.error = AxError::Success;
    reply.value.reset(value);
  } else {
    reply.error = errorOf(error);
    g_clear_error(&error);
  }
  return reply;
}

namespace {

void dropParameters(Call& call) {
  if (call.parameters) g_variant_unref(g_variant_ref_sink(call.parameters));
  call.parameters = nullptr;
}

}  // namespace

CallBatch::CallBatch(GDBusConnection* connection) : connection_(connection), state_(std::make_unique<State>()) {
  if (!connection_ || g_dbus_connection_is_closed(connection_)) {
    connection_ = nullptr;
    return;
  }
  router_ = &routerOf(connection_);
  bool overBus = g_dbus_connection_get_unique_name(connection_) != nullptr;
  state_->window = overBus ? kBusWindow : SIZE_MAX;
}

CallBatch::~CallBatch() {
  if (!router_) return;
  // Calls sent and never awaited: their replies are dropped.
  std::lock_guard lock(router_->mutex);
  for (guint32 serial : state_->serials) router_->waiting.erase(serial);
  for (auto& call : state_->unsent) dropParameters(call);
}

size_t CallBatch::add(Call call, Handler handler) {
  size_t index = count_++;
  if (!router_) {
    state_->handlers.push_back(std::move(handler));
    state_->replies.emplace_back();
    state_->unsent.push_back(std::move(call));
    return index;
  }
  std::lock_guard lock(router_->mutex);
  state_->handlers.push_back(std::move(handler));
  state_->replies.emplace_back();
  state_->unsent.push_back(std::move(call));
  sendMore();
  return index;
}

void CallBatch::sendMore() {
  State& batch = *state_;
  for (; !batch.unsent.empty() && batch.remaining < batch.window; ++batch.sent) {
    Call& call = batch.unsent.front();
    GDBusMessage* message =
        g_dbus_message_new_method_call(destinationOf(call), call.path.c_str(), call.interface, call.method);
    if (call.parameters) g_dbus_message_set_body(message, call.parameters);
    call.parameters = nullptr;
    g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
    guint32 serial = 0;
    GError* error = nullptr;
    if (g_dbus_connection_send_message(connection_, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, &serial, &error)) {
      router_->waiting[serial] = {&batch, batch.sent};
      batch.serials.push_back(serial);
      ++batch.remaining;
    } else {
      batch.take(batch.sent, Reply{errorOf(error), nullptr});
      g_clear_error(&error);
    }
    g_object_unref(message);
    batch.unsent.pop_front();
    batch.lastSent = std::chrono::steady_clock::now();
  }
}

std::vector<Reply> CallBatch::run(int timeoutMs) {
  State& batch = *state_;
  auto result = [&] {
    std::vector<Reply> replies(std::make_move_iterator(batch.replies.begin()),
                               std::make_move_iterator(batch.replies.end()));
    batch.replies.clear();
    batch.handlers.clear();
    batch.sent = batch.remaining = batch.wakeAt = count_ = 0;
    batch.awaiting = false;
    return replies;
  };
  if (!router_ || g_dbus_connection_is_closed(connection_)) {
    std::unique_lock lock = router_ ? std::unique_lock(router_->mutex) : std::unique_lock<std::mutex>();
    batch.takeEarly();
    for (auto& call : batch.unsent) dropParameters(call);
    for (size_t k = batch.sent; k < count_; ++k) batch.take(k, Reply{AxError::InvalidUIElement, nullptr});
    for (guint32 serial : batch.serials) {
      auto it = router_->waiting.find(serial);
      if (it == router_->waiting.end()) continue;
      batch.take(it->second.second, Reply{AxError::InvalidUIElement, nullptr});
      router_->waiting.erase(it);
    }
    batch.serials.clear();
    return result();
  }
  std::unique_lock lock(router_->mutex);  // held while sending: no reply is looked up before its call is listed
  batch.takeEarly();
  // Each call waits at least the timeout from when it was sent.
  auto deadline = [&] { return batch.lastSent + std::chrono::milliseconds(timeoutMs); };
  auto wakeAt = [&] { return batch.unsent.empty() ? 0 : batch.window / 2; };
  sendMore();
  batch.wakeAt = wakeAt();
  // A connection that closes sends no more replies: look at it now and then.
  while ((batch.remaining > 0 || !batch.unsent.empty()) && std::chrono::steady_clock::now() < deadline() &&
         !g_dbus_connection_is_closed(connection_)) {
    if (batch.remaining > batch.wakeAt)
      batch.done.wait_until(lock, std::min(deadline(), std::chrono::steady_clock::now() + kClosedCheck));
    if (batch.remaining <= batch.wakeAt) {
      sendMore();
      batch.wakeAt = wakeAt();
    }
  }
  for (auto& call : batch.unsent) dropParameters(call);
  for (size_t k = batch.sent; k < count_; ++k) batch.take(k, Reply{AxError::CannotComplete, nullptr});
  batch.unsent.clear();
  AxError missing = g_dbus_connection_is_closed(connection_) ? AxError::InvalidUIElement : AxError::CannotComplete;
  for (guint32 serial : batch.serials) {
    auto it = router_->waiting.find(serial);
    if (it == router_->waiting.end()) continue;
    batch.take(it->second.second, Reply{missing, nullptr});
    router_->waiting.erase(it);
  }
  batch.serials.clear();
  return result();
}

Variant firstChild(const Reply& reply) {
  // Counting children is valid on containers only, so the type is checked first. A failed call has
  // no value and ends here too.
  if (!reply.value || !g_variant_is_container(reply.value.get()) || g_variant_n_children(reply.value.get()) == 0)
    return nullptr;
  Variant child(g_variant_get_child_value(reply.value.get(), 0));
  // A property reply holding a variant around int32 3 gives int32 3; a plain reply holding a
  // string gives the string as it is.
  if (g_variant_is_of_type(child.get(), G_VARIANT_TYPE_VARIANT)) return Variant(g_variant_get_variant(child.get()));
  return child;
}

}  // namespace handrel::linux_desktop
