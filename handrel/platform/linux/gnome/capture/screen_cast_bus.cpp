/*
 * Starts and stops mutter screen-cast sessions and finds the PipeWire node of each stream.
 * Starting goes through three batches of calls, which create a session, record a window or area in
 * it, and start it; a target that fails one step is left out of the next. The node numbers arrive
 * separately as signals, which a message filter writes into a shared structure while start waits
 * on its condition variable. The filter and match rules are therefore in place before any session
 * can be created. The same structure remembers the sessions mutter has closed until they are
 * stopped.
 */
#include "platform/linux/gnome/capture/screen_cast_bus.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <set>
#include <mutex>

#include "platform/linux/atspi/dbus_call.h"
#include "platform/linux/gnome/capture/private_bus.h"

namespace handrel::linux_desktop {
namespace {

constexpr const char* kService = "org.gnome.Mutter.ScreenCast";
constexpr const char* kPath = "/org/gnome/Mutter/ScreenCast";
constexpr const char* kSessionInterface = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* kStreamInterface = "org.gnome.Mutter.ScreenCast.Stream";
constexpr int kStopTimeoutMs = 2000;
// ScreenCast's cursor modes.
constexpr guint32 kCursorHidden = 0, kCursorEmbedded = 1;

int millisecondsUntil(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A deadline already passed gives 1 ms, never 0 or less; GDBus reads -1 as its default timeout.
  // With 250 ms left it gives 250.
  return static_cast<int>(std::max<int64_t>(1, left.count()));
}

// Takes over the error and frees it, so the caller's pointer must not be used afterwards.
std::string messageOf(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// The unique name that owns `name` ("" when none does).
std::string ownerOf(GDBusConnection* connection, const char* name, int timeoutMs) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
                                                nullptr);
  // A failed call and a name without an owner look the same to the callers.
  if (!reply) return "";
  const gchar* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string result = owner;
  g_variant_unref(reply);
  return result;
}

}  // namespace

// What the filter shares with the callers: the nodes announced per stream.
struct ScreenCastBus::Signals {
  std::mutex mutex;
  std::condition_variable announced;
  std::string owner;                      // mutter's unique name; set before the filter runs
  std::map<std::string, uint32_t> nodes;  // stream path → PipeWire node
  std::set<std::string> closed;           // sessions mutter ended (their window closed)
};

namespace {

// Runs on GDBus's worker thread for each message of the connection. It only observes: the message
// is returned on every path, since returning null would drop it, and replies to method calls pass
// through here too.
GDBusMessage* takeStreamSignals(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL) return message;
  const char* interface = g_dbus_message_get_interface(message);
  const char* member = g_dbus_message_get_member(message);
  const char* path = g_dbus_message_get_path(message);
  const char* sender = g_dbus_message_get_sender(message);
  if (!interface || !member || !path || !sender) return message;
  const bool added = std::strcmp(interface, kStreamInterface) == 0 && std::strcmp(member, "PipeWireStreamAdded") == 0;
  const bool closed = std::strcmp(interface, kSessionInterface) == 0 && std::strcmp(member, "Closed") == 0;
  if (!added && !closed) return message;
  GVariant* body = g_dbus_message_get_body(message);
  // The type is checked first because g_variant_get requires a body that matches its format
  // string.
  if (added && (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)")))) return message;
  auto& signals = **static_cast<std::shared_ptr<ScreenCastBus::Signals>*>(data);
  std::lock_guard lock(signals.mutex);
  if (signals.owner != sender) return message;  // only mutter speaks for its sessions
  if (closed) {
    signals.closed.insert(path);
    return message;
  }
  guint32 node = 0;
  g_variant_get(body, "(u)", &node);
  // The node is stored even if nobody waits yet, as the signal can come before the reply to Start
  // has been handled.
  signals.nodes[path] = node;
  signals.announced.notify_all();
  return message;
}

}  // namespace

std::unique_ptr<ScreenCastBus> ScreenCastBus::open(std::string& error) {
  GDBusConnection* connection = openPrivateSessionBus(error);
  if (!connection) return nullptr;
  GError* gerror = nullptr;
  auto signals = std::make_shared<Signals>();
  // Kept for the connection's whole life: calls go to this unique name, signals are matched
  // against it, and alive compares with it.
  signals->owner = ownerOf(connection, kService, kStopTimeoutMs);
  if (signals->owner.empty()) {
    error = "mutter's screen cast service (org.gnome.Mutter.ScreenCast) is not on the session bus";
    g_object_unref(connection);
    return nullptr;
  }
  // The filter may run a moment after it is removed: it holds its own
  // reference to what it fills.
  auto* held = new std::shared_ptr<Signals>(signals);
  // GDBus frees the extra reference through this function once the filter is gone, on the error
  // path below as well.
  guint filter = g_dbus_connection_add_filter(connection, takeStreamSignals, held,
                                              [](gpointer data) { delete static_cast<std::shared_ptr<Signals>*>(data); });
  // A filter sees only what the bus delivers, so both kinds of signal must be asked for. The path
  // namespace covers each session and stream below the service's path, whose names are not known
  // yet.
  for (const char* interface : {kStreamInterface, kSessionInterface}) {
    const std::string rule = std::string("type='signal',sender='") + kService + "',interface='" + interface +
                             "',path_namespace='" + kPath + "'";
    GVariant* added = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
        g_variant_new("(s)", rule.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kStopTimeoutMs, nullptr, &gerror);
    if (!added) {
      error = "the session bus refused the screen cast signals: " + messageOf(gerror);
      g_dbus_connection_remove_filter(connection, filter);
      g_object_unref(connection);
      return nullptr;
    }
    g_variant_unref(added);
  }
  return std::unique_ptr<ScreenCastBus>(new ScreenCastBus(connection, std::move(signals), filter));
}

ScreenCastBus::ScreenCastBus(GDBusConnection* connection, std::shared_ptr<Signals> signals, guint filter)
    : connection_(connection), signals_(std::move(signals)), filter_(filter) {}

ScreenCastBus::~ScreenCastBus() {
  // Closing first stops further traffic; the filter and the last reference go afterwards.
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_dbus_connection_remove_filter(connection_, filter_);
  g_object_unref(connection_);
}

bool ScreenCastBus::alive() {
  if (g_dbus_connection_is_closed(connection_)) return false;
  // A restarted mutter owns the service under a new unique name, so its old sessions are gone and
  // this gives false. A lookup that fails gives an empty name, which never equals the stored one.
  // The call may block for up to kStopTimeoutMs.
  return ownerOf(connection_, kService, kStopTimeoutMs) == signals_->owner;
}

// Returns one outcome per target, in the order of the targets. A failure stays with its own target
// and the others carry on.
std::vector<ScreenCastBus::Outcome> ScreenCastBus::start(const std::vector<CastTarget>& targets, Deadline deadline) {
  std::vector<Outcome> outcomes(targets.size());
  std::vector<Variant> replies(targets.size());  // each target's last reply
  std::vector<std::string> streams(targets.size());
  const std::string& owner = signals_->owner;
  // The calls of each step go out together (mutter answers between two
  // frames it paints), the steps one after the other.
  auto run = [&](CallBatch& batch, const std::vector<size_t>& of, const char* method) {
    // The k-th answer belongs to target of[k], so calls must be added to a batch in the order of
    // that list. If targets 0 and 2 reached this step, answer 1 is about target 2.
    std::vector<Reply> answers = batch.run(millisecondsUntil(deadline));
    std::vector<size_t> answered;
    for (size_t k = 0; k < answers.size(); ++k) {
      Outcome& outcome = outcomes[of[k]];
      if (answers[k].ok()) {
        answered.push_back(of[k]);
        replies[of[k]] = std::move(answers[k].value);
        continue;
      }
      outcome.error = std::string(method) + " failed";
      // Mutter answers a plain failure for a window it does not know; a
      // time-out or a closed connection is the service failing.
      outcome.failure = answers[k].error == platform::AxError::Failure && std::strcmp(method, "CreateSession") != 0
                            ? Failure::TargetGone
                            : Failure::Service;
    }
    return answered;
  };

  CallBatch create(connection_);
  std::vector<size_t> all;
  for (size_t k = 0; k < targets.size(); ++k) {
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE("a{sv}"));
    create.add(Call{owner, kPath, "org.gnome.Mutter.ScreenCast", "CreateSession", g_variant_new("(a{sv})", &none)});
    all.push_back(k);
  }
  const std::vector<size_t> created = run(create, all, "CreateSession");

  CallBatch record(connection_);
  for (size_t k : created) {
    Outcome& outcome = outcomes[k];
    // The path is borrowed from the reply, which has to stay in replies until the next step
    // overwrites it; the outcome keeps a copy.
    const gchar* sessionPath = nullptr;
    g_variant_get(replies[k].get(), "(&o)", &sessionPath);
    outcome.started.session = sessionPath;
    const CastTarget& target = targets[k];
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "cursor-mode",
                          g_variant_new_uint32(target.showsCursor ? kCursorEmbedded : kCursorHidden));
    if (target.kind == CastTarget::Kind::Window) {
      g_variant_builder_add(&properties, "{sv}", "window-id", g_variant_new_uint64(target.windowId));
      record.add(Call{owner, sessionPath, kSessionInterface, "RecordWindow", g_variant_new("(a{sv})", &properties)});
    } else {
      // The edges are rounded and then subtracted, so neighbouring areas meet without a gap. Edges
      // at 10.4 and 30.7 become 10 and 31, a width of 21, where rounding the width of 20.3 would
      // give 20.
      const auto x = static_cast<gint32>(std::lround(target.area.x)), y = static_cast<gint32>(std::lround(target.area.y));
      const auto width = static_cast<gint32>(std::lround(target.area.maxX())) - x;
      const auto height = static_cast<gint32>(std::lround(target.area.maxY())) - y;
      record.add(Call{owner, sessionPath, kSessionInterface, "RecordArea",
                      g_variant_new("(iiiia{sv})", x, y, width, height, &properties)});
    }
  }
  const std::vector<size_t> recorded = run(record, created, "Record");

  CallBatch begin(connection_);
  for (size_t k : recorded) {
    const gchar* streamPath = nullptr;
    g_variant_get(replies[k].get(), "(&o)", &streamPath);
    streams[k] = streamPath;
    begin.add(Call{owner, outcomes[k].started.session, kSessionInterface, "Start", nullptr});
  }
  const std::vector<size_t> begun = run(begin, recorded, "Start");

  {
    // One wait covers all started streams and ends early once each has its node. With none started
    // it returns at once.
    std::unique_lock lock(signals_->mutex);
    signals_->announced.wait_until(lock, deadline, [&] {
      for (size_t k : begun)
        if (!signals_->nodes.count(streams[k])) return false;
      return true;
    });
    // After a time-out the streams that were announced still succeed; only the missing ones fail.
    for (size_t k : begun) {
      Outcome& outcome = outcomes[k];
      auto node = signals_->nodes.find(streams[k]);
      if (node == signals_->nodes.end()) {
        outcome.error = "mutter did not announce the stream's PipeWire node in time";
        outcome.failure = Failure::Service;
        continue;
      }
      outcome.started.node = node->second;
      outcome.failure = Failure::None;
      // The entry has served its purpose, and removing it keeps the map from growing with every
      // capture.
      signals_->nodes.erase(node);
    }
  }
  for (Outcome& outcome : outcomes) {
    // A session that was created but got no further is ended here, or it would stay open in
    // mutter. Each stop is a blocking call with its own time limit, outside the deadline.
    if (outcome.failure != Failure::None && !outcome.started.session.empty()) stop(outcome.started.session);
  }
  return outcomes;
}

bool ScreenCastBus::closed(const std::string& session) {
  std::lock_guard lock(signals_->mutex);
  // The mark lasts until stop erases it, so ask before stopping.
  return signals_->closed.count(session) > 0;
}

void ScreenCastBus::stop(const std::string& session) {
  {
    std::lock_guard lock(signals_->mutex);
    signals_->closed.erase(session);  // its path is not used again
  }
  // The mutex is released before this call: the worker thread that delivers the reply also runs
  // the filter, which may need it. A failed stop is ignored, as the session may already be gone.
  GVariant* reply = g_dbus_connection_call_sync(connection_, signals_->owner.c_str(), session.c_str(),
                                                kSessionInterface, "Stop", nullptr, nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kStopTimeoutMs, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace handrel::linux_desktop
