#include "platform/linux/atspi/dbus_call.h"

namespace handrel::atspi {
namespace {

using platform::AxError;

const char* destinationOf(const Call& call) { return call.destination.empty() ? nullptr : call.destination.c_str(); }

struct Pending {
  Reply* reply;
  size_t* remaining;
};

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (value) {
    pending->reply->error = AxError::Success;
    pending->reply->value.reset(value);
  } else {
    pending->reply->error = errorOf(error);
    g_clear_error(&error);
  }
  --*pending->remaining;
  delete pending;
}

}  // namespace

bool Reply::ok() const { return error == AxError::Success; }

AxError errorOf(const GError* error) {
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

size_t CallBatch::add(Call call) {
  calls_.push_back(std::move(call));
  return calls_.size() - 1;
}

std::vector<Reply> CallBatch::run(int timeoutMs) {
  std::vector<Reply> replies(calls_.size());
  if (!connection_) {
    for (auto& call : calls_)
      if (call.parameters) g_variant_unref(g_variant_ref_sink(call.parameters));
    for (auto& reply : replies) reply.error = AxError::InvalidUIElement;
    calls_.clear();
    return replies;
  }
  // Replies are delivered on this private context only, whatever other
  // threads iterate.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  size_t remaining = calls_.size();
  for (size_t k = 0; k < calls_.size(); ++k) {
    Call& call = calls_[k];
    g_dbus_connection_call(connection_, destinationOf(call), call.path.c_str(), call.interface, call.method,
                           call.parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, onReply,
                           new Pending{&replies[k], &remaining});
  }
  calls_.clear();
  while (remaining > 0) g_main_context_iteration(context, TRUE);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return replies;
}

Variant firstChild(const Reply& reply) {
  if (!reply.value || !g_variant_is_container(reply.value.get()) || g_variant_n_children(reply.value.get()) == 0)
    return nullptr;
  Variant child(g_variant_get_child_value(reply.value.get(), 0));
  if (g_variant_is_of_type(child.get(), G_VARIANT_TYPE_VARIANT)) return Variant(g_variant_get_variant(child.get()));
  return child;
}

}  // namespace handrel::atspi
