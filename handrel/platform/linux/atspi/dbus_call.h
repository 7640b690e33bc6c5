#pragma once
// Calls on a D-Bus connection from any thread, each with its own timeout:
// one at a time (callSync) or many sent at once and awaited together
// (CallBatch, whose replies a filter takes off the connection's worker
// thread, so no GLib main context is involved and the caller wakes once per
// batch).

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessibility.h"

namespace handrel::linux_desktop {

// An owned GVariant (the reply of a call); empty when the call failed.
struct VariantFree {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantFree>;

// An owned reference to a connection.
struct ConnectionUnref {
  void operator()(GDBusConnection* c) const { g_object_unref(c); }
};
using Connection = std::unique_ptr<GDBusConnection, ConnectionUnref>;

// One method call. `destination` is null on a peer-to-peer connection.
struct Call {
  std::string destination;
  std::string path;
  const char* interface = "";
  const char* method = "";
  GVariant* parameters = nullptr;  // floating or owned; consumed by the call
};

// What a call gave: the reply (a tuple) or the error, in the accessibility
// service's terms: a timeout is CannotComplete, a peer or object that is gone
// is InvalidUIElement, a method the object lacks is AttributeUnsupported.
struct Reply {
  platform::AxError error = platform::AxError::Failure;
  Variant value;
  bool ok() const;
};

// Makes one call and waits at most timeoutMs for its reply.
Reply callSync(GDBusConnection* connection, Call call, int timeoutMs);

// Sends each added call at once (over a message bus, a window of them at a
// time, within the bus's limit of calls awaiting replies), then waits in run
// until all have answered or timed out (each call waits at least the
// timeout given to run from when it was sent). One thread uses a batch.
class CallBatch {
 public:
  // Takes a call's reply on GDBus's worker thread as it arrives once the
  // caller waits in run() (on the caller's thread, in run(), for a reply
  // that came earlier, and for a call that could not be sent or timed
  // out); the handlers of a batch run one at a time, never while the caller
  // adds calls, so they may write what the caller reads before run() or
  // after it has returned.
  using Handler = std::function<void(Reply)>;

  explicit CallBatch(GDBusConnection* connection);
  ~CallBatch();  // replies of calls sent and never awaited are dropped
  CallBatch(const CallBatch&) = delete;
  CallBatch& operator=(const CallBatch&) = delete;

  // Sends the call at once (over a bus, once the window has room), so the
  // application works while the caller adds more. Returns the index of the
  // call's reply in run()'s result (empty there when a handler took it).
  size_t add(Call call, Handler handler = nullptr);
  size_t size() const { return count_; }
  // Waits for every reply; the batch is then empty again.
  std::vector<Reply> run(int timeoutMs);

  struct State;  // the calls and replies, shared with the connection's reply filter

 private:
  void sendMore();  // with the connection's router locked

  GDBusConnection* connection_;
  struct ReplyRouter* router_ = nullptr;
  std::unique_ptr<State> state_;
  size_t count_ = 0;
};

// The error a GError stands for.
platform::AxError errorOf(const GError* error);

// The first child of a reply tuple, unwrapping one variant level ("v" replies
// of Properties.Get). Null when the reply is empty.
Variant firstChild(const Reply& reply);

}  // namespace handrel::linux_desktop
