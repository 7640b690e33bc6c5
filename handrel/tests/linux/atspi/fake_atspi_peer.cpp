/*
 * Serves a FakeApplication over real D-Bus connections from one thread that owns its own
 * GMainContext. A filter on each connection takes incoming method calls on GDBus's worker thread
 * and passes them through the Mailbox to that context as idle sources. There dispatch() computes
 * the answer under mutex_ and sends it at once, sends it late by a timer, or holds the call
 * unanswered. start() blocks until run() has connected or failed, and stop() ends the loop and
 * joins the thread, which tears everything down itself in shutdown().
 */
#include "fake_atspi_peer.h"

#include <algorithm>

namespace handrel::testing::fake {
namespace {

std::string orEmpty(const char* text) { return text ? text : ""; }

// A reply sent late.
struct LateReply {
  // Both pointers are owned references, dropped by the timer's destroy callback whether the reply
  // was sent or the timer was cancelled.
  GDBusConnection* connection;
  GDBusMessage* reply;
};

// Errors are ignored: a reply to a caller that has already disconnected is simply lost.
void sendNow(GDBusConnection* connection, GDBusMessage* message) {
  g_dbus_connection_send_message(connection, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
}

}  // namespace

// What the filters of the peer's connections hand to its thread. Closed at
// shutdown, after which nothing is handed any more.
struct FakeAtspiPeer::Mailbox {
  // Each Inbox shares ownership of the mailbox, so a filter that still runs on GDBus's thread
  // during the teardown finds a valid mutex and the closed flag.
  std::mutex mutex;
  bool open = true;
  GMainContext* context = nullptr;
  FakeAtspiPeer* peer = nullptr;
};

struct FakeAtspiPeer::Inbox {
  std::shared_ptr<Mailbox> mailbox;
  Endpoint endpoint;
};

struct FakeAtspiPeer::Rule {
  std::string path, what;
  int delayMs;  // -1: never answered
};

// One message handed to the peer's thread.
struct FakeAtspiPeer::Delivery {
  // Owns one reference to the connection and one to the message; the idle source's destroy
  // callback releases them.
  FakeAtspiPeer* peer;
  GDBusConnection* connection;
  GDBusMessage* message;
  Endpoint endpoint;
};

// peerToPeer_ is declared before app_, so it is read from the options before they are moved away.
FakeAtspiPeer::FakeAtspiPeer(std::vector<FakeObject> tree, FakePeerOptions options)
    : peerToPeer_(options.peerToPeer),
      app_(std::move(tree), std::move(options), [this](int ms, std::function<void()> write) {
        later(ms, std::move(write));
      }) {}

FakeAtspiPeer::~FakeAtspiPeer() { stop(); }

bool FakeAtspiPeer::start(const std::string& busAddress, std::string& error) {
  {
    std::lock_guard lock(mutex_);
    if (running_ || thread_.joinable()) {
      error = "the peer runs already";
      return false;
    }
    // Set before the thread exists, so the wait below cannot end until run() has reported its
    // result.
    starting_ = true;
  }
  thread_ = std::thread(&FakeAtspiPeer::run, this, busAddress);
  std::unique_lock lock(mutex_);
  started_.wait(lock, [&] { return !starting_; });
  if (running_) return true;
  error = startError_;
  lock.unlock();
  // Joined without the lock, because the thread's shutdown() may still dispatch queued calls, and
  // dispatch() takes mutex_. After the join start() can be tried again.
  thread_.join();
  return false;
}

// A second call, or one after a failed start, finds running_ false and returns, so the destructor
// may call this unconditionally.
void FakeAtspiPeer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
  }
  // Quit from inside the loop: a quit sent before the loop runs would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_, nullptr);
  g_source_attach(quit, context_);
  g_source_unref(quit);
  thread_.join();
}

void FakeAtspiPeer::run(std::string address) {
  context_ = g_main_context_new();
  // As the thread's default context it receives the connections' and the server's signals and the
  // filters' free callbacks, so they all run on this thread.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  // Must exist before connect(), since listen() copies it into each inbox.
  mailbox_ = std::make_shared<Mailbox>();
  mailbox_->context = context_;
  mailbox_->peer = this;
  std::string error;
  bool connected = connect(address, error);
  {
    std::lock_guard lock(mutex_);
    starting_ = false;
    running_ = connected;
    startError_ = error;
  }
  started_.notify_all();
  if (connected) g_main_loop_run(loop_);
  // Runs after a failed connect() too, to release whatever connections or server were already
  // made.
  shutdown();
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

bool FakeAtspiPeer::connect(const std::string& address, std::string& error) {
  // The message bus flag makes GDBus say Hello to the bus, which is what gives the connection its
  // unique name.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GError* gerror = nullptr;
  // gerror stays null when a call succeeded with an unwanted result; the text then ends in
  // "failed", as in "owning org.a11y.Bus: failed".
  auto failed = [&](const std::string& step) {
    error = step + ": " + (gerror ? gerror->message : "failed");
    g_clear_error(&gerror);
    return false;
  };
  // Each connection is listened to (which keeps it) as soon as it is made.
  auto open = [&](Endpoint endpoint) {
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &gerror);
    if (!connection) return connection;
    listen(connection, endpoint);
    // listen() took its own reference, so the returned pointer stays valid until shutdown() drops
    // that one.
    g_object_unref(connection);
    return connection;
  };
  appConnection_ = open(Endpoint::Application);
  if (!appConnection_) return failed("connecting the application");
  services_ = open(Endpoint::Services);
  if (!services_) return failed("connecting the services");
  for (const char* name : {"org.a11y.Bus", "org.a11y.atspi.Registry"}) {
    constexpr guint32 kAllowReplacement = 1, kReplaceExisting = 2, kDoNotQueue = 4, kPrimaryOwner = 1;
    GVariant* owner = g_dbus_connection_call_sync(
        services_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, kAllowReplacement | kReplaceExisting | kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &gerror);
    if (!owner) return failed(std::string("owning ") + name);
    guint32 result = 0;
    g_variant_get(owner, "(u)", &result);
    g_variant_unref(owner);
    // Without queueing, a name whose owner does not allow replacement is refused at once, and the
    // start fails instead of running without the name.
    if (result != kPrimaryOwner) return failed(std::string("owning ") + name);
  }
  std::string peerAddress;
  if (peerToPeer_) {
    // The fresh GUID makes the socket name unique, so several peers can run side by side. An
    // abstract socket leaves no file to remove.
    gchar* guid = g_dbus_generate_guid();
    std::string listenAddress = std::string("unix:abstract=handrel-fake-atspi-") + guid;
    server_ = g_dbus_server_new_sync(listenAddress.c_str(), G_DBUS_SERVER_FLAGS_NONE, guid, nullptr, nullptr,
                                     &gerror);
    g_free(guid);
    if (!server_) return failed("starting the peer-to-peer server");
    g_signal_connect(server_, "new-connection", G_CALLBACK(onNewPeer), this);
    g_dbus_server_start(server_);
    peerAddress = g_dbus_server_get_client_address(server_);
  }
  // Calls that arrived meanwhile wait in the context until the loop runs, so after a successful
  // connect none is answered before place() has set the addresses.
  std::lock_guard lock(mutex_);
  busName_ = g_dbus_connection_get_unique_name(appConnection_);
  app_.place(busName_, address, peerAddress);
  return true;
}

void FakeAtspiPeer::shutdown() {
  {
    // Taking the lock waits for a filter that is just handing a call over; later ones see the
    // closed mailbox and drop theirs.
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->open = false;
  }
  if (server_) {
    g_dbus_server_stop(server_);
    g_object_unref(server_);
    server_ = nullptr;
  }
  for (auto [connection, filter] : connections_) g_dbus_connection_close_sync(connection, nullptr, nullptr);
  // Late replies and writes not due yet are dropped; what is due (messages
  // handed over before the close, the connections' "closed" signals) runs
  // now, so that nothing keeps a connection alive.
  for (GSource* timer : timers_) {
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  timers_.clear();
  while (g_main_context_iteration(context_, FALSE)) {
  }
  for (GDBusMessage* message : held_) g_object_unref(message);
  held_.clear();
  // A connection frees its filters' data on removal only.
  for (auto [connection, filter] : connections_) {
    g_dbus_connection_remove_filter(connection, filter);
    g_object_unref(connection);
  }
  connections_.clear();
  appConnection_ = services_ = nullptr;
  // Removing the filters queues the frees of their inboxes on this context; this second drain runs
  // them before the context goes away.
  while (g_main_context_iteration(context_, FALSE)) {
  }
}

gboolean FakeAtspiPeer::onNewPeer(GDBusServer*, GDBusConnection* connection, gpointer self) {
  // listen() must take its reference here, since the server keeps none; returning TRUE claims the
  // connection.
  static_cast<FakeAtspiPeer*>(self)->listen(connection, Endpoint::Peer);
  return TRUE;
}

void FakeAtspiPeer::listen(GDBusConnection* connection, Endpoint endpoint) {
  auto* inbox = new Inbox{mailbox_, endpoint};
  // GDBus frees the inbox once the filter is removed and no longer runs.
  guint id = g_dbus_connection_add_filter(connection, filter, inbox,
                                          [](gpointer data) { delete static_cast<Inbox*>(data); });
  // The filter id is kept beside the connection because shutdown() needs it to remove the filter.
  connections_.emplace_back(static_cast<GDBusConnection*>(g_object_ref(connection)), id);
}

GDBusMessage* FakeAtspiPeer::filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                                    gpointer data) {
  // Runs on GDBus's worker thread. Outgoing messages, signals and replies pass through untouched;
  // the RequestName calls in connect() depend on getting their replies.
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  auto* inbox = static_cast<Inbox*>(data);
  Mailbox& mailbox = *inbox->mailbox;
  // Held until the source is attached, so shutdown() cannot close the mailbox, and run() cannot
  // free the context, in between.
  std::lock_guard lock(mailbox.mutex);
  if (!mailbox.open) {
    g_object_unref(message);
    return nullptr;
  }
  // The filter owns the message it is given, so that reference moves into the delivery, while the
  // connection needs a new one.
  auto* delivery = new Delivery{mailbox.peer, static_cast<GDBusConnection*>(g_object_ref(connection)), message,
                                inbox->endpoint};
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) {
        auto* d = static_cast<Delivery*>(data);
        d->peer->dispatch(d->connection, d->message, d->endpoint);
        return G_SOURCE_REMOVE;
      },
      delivery,
      [](gpointer data) {
        auto* d = static_cast<Delivery*>(data);
        g_object_unref(d->connection);
        g_object_unref(d->message);
        delete d;
      });
  g_source_attach(source, mailbox.context);
  g_source_unref(source);
  // Null tells GDBus that the message is consumed; otherwise it would go on to handle the call
  // itself.
  return nullptr;
}

void FakeAtspiPeer::dispatch(GDBusConnection* connection, GDBusMessage* message, Endpoint endpoint) {
  int delayMs = 0;
  FakeAnswer answer;
  {
    // One lock spans recording, rule matching and answering, so other threads see the record and
    // the table change together. Calls to the services are neither recorded nor subject to rules.
    std::lock_guard lock(mutex_);
    if (endpoint == Endpoint::Services) {
      answer = app_.answerDesktop(message);
    } else {
      std::string path = orEmpty(g_dbus_message_get_path(message));
      std::string what = spell(message);
      GVariant* body = g_dbus_message_get_body(message);
      gchar* args = body ? g_variant_print(body, FALSE) : nullptr;
      calls_.push_back(RecordedCall{path, what, orEmpty(args), endpoint == Endpoint::Peer});
      g_free(args);
      // No break: the last matching rule wins. After hang(p, w) and then delay(p, w, 200), delayMs
      // ends at 200 and the call is answered.
      for (const auto& rule : rules_)
        if ((rule.path.empty() || rule.path == path) && rule.what == what) delayMs = rule.delayMs;
      if (delayMs < 0) {
        held_.push_back(static_cast<GDBusMessage*>(g_object_ref(message)));
        return;
      }
      // Computed now even when the reply is delayed, so a late reply carries the state at the
      // call's arrival.
      answer = app_.answer(message);
    }
  }
  GDBusMessage* out;
  if (answer.error.empty()) {
    out = g_dbus_message_new_method_reply(message);
    // Setting the body takes over the floating reference. A method without a result still needs a
    // tuple, hence the empty one.
    g_dbus_message_set_body(out, answer.body ? answer.body : g_variant_new("()"));
  } else {
    out = g_dbus_message_new_method_error_literal(message, answer.error.c_str(), answer.message.c_str());
  }
  if (delayMs == 0) {
    sendNow(connection, out);
    g_object_unref(out);
    return;
  }
  // The reference to `out` moves into the late reply.
  auto* late = new LateReply{static_cast<GDBusConnection*>(g_object_ref(connection)), out};
  GSource* timer = g_timeout_source_new(static_cast<guint>(delayMs));
  g_source_set_callback(
      timer,
      [](gpointer data) {
        auto* l = static_cast<LateReply*>(data);
        sendNow(l->connection, l->reply);
        return G_SOURCE_REMOVE;
      },
      late,
      [](gpointer data) {
        auto* l = static_cast<LateReply*>(data);
        g_object_unref(l->connection);
        g_object_unref(l->reply);
        delete l;
      });
  g_source_attach(timer, context_);
  // The list keeps the creation reference, so a timer that has fired stays listed until
  // shutdown(), where destroying it again does nothing.
  timers_.push_back(timer);
}

void FakeAtspiPeer::later(int ms, std::function<void()> write) {
  // Called on the peer's thread with mutex_ held.
  struct Later {
    FakeAtspiPeer* peer;
    std::function<void()> write;
  };
  // Even 0 ms goes through the loop, so the callback locks mutex_ only after the caller has
  // released it.
  GSource* timer = g_timeout_source_new(static_cast<guint>(ms));
  g_source_set_callback(
      timer,
      [](gpointer data) {
        auto* l = static_cast<Later*>(data);
        std::lock_guard lock(l->peer->mutex_);
        l->write();
        return G_SOURCE_REMOVE;
      },
      new Later{this, std::move(write)}, [](gpointer data) { delete static_cast<Later*>(data); });
  g_source_attach(timer, context_);
  timers_.push_back(timer);
}

std::string FakeAtspiPeer::busName() const {
  std::lock_guard lock(mutex_);
  return busName_;
}

void FakeAtspiPeer::hang(const std::string& path, const std::string& what) {
  std::lock_guard lock(mutex_);
  rules_.push_back(Rule{path, what, -1});
}

void FakeAtspiPeer::delay(const std::string& path, const std::string& what, int ms) {
  std::lock_guard lock(mutex_);
  rules_.push_back(Rule{path, what, ms});
}

// Affects later calls only; those already held stay unanswered until shutdown() releases them.
void FakeAtspiPeer::answerNormally() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

std::vector<RecordedCall> FakeAtspiPeer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

size_t FakeAtspiPeer::count(const std::string& path, const std::string& what) const {
  std::lock_guard lock(mutex_);
  // "Action." counts "Action.DoAction" and every other spelling that starts so; without the final
  // dot the match is exact.
  bool prefix = !what.empty() && what.back() == '.';
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const RecordedCall& c) {
    bool named = prefix ? c.what.rfind(what, 0) == 0 : c.what == what;
    return named && (path.empty() || c.path == path);
  }));
}

void FakeAtspiPeer::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

FakeObject FakeAtspiPeer::object(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const FakeObject* o = app_.find(path);
  return o ? *o : FakeObject{};
}

// `change` runs with mutex_ held, so it must not call this peer's methods, which would deadlock.
// It is not called for an unknown path.
void FakeAtspiPeer::edit(const std::string& path, const std::function<void(FakeObject&)>& change) {
  std::lock_guard lock(mutex_);
  if (FakeObject* o = app_.find(path)) change(*o);
}

}  // namespace handrel::testing::fake
