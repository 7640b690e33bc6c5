/*
 * Holds a remote desktop session with the compositor over a bus connection of its own, and sends
 * keys, pointer events and clipboard content through it. ensure() has to make the session first;
 * until then input calls return false. Three threads take part: the caller's, the bus's worker,
 * which runs takeSessionSignals, and the answering thread, which writes clipboard content to
 * readers. They share state through Inbox, under its mutex. A session found lost, by signal or by
 * failed call, is marked closed there, and the next ensure() replaces it.
 */
#include "platform/linux/gnome/input/remote_desktop_session.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/linux/gnome/input/steady_seconds.h"

namespace handrel::linux_desktop {
namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";
constexpr const char* kScreenCastPath = "/org/gnome/Mutter/ScreenCast";
constexpr const char* kScreenCastSession = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* kScreenCastStream = "org.gnome.Mutter.ScreenCast.Stream";
constexpr const char* kDisplayConfig = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kDisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* kIdleMonitor = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kIdleMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// The limit is for one call. start() makes many in a row, so it can block for several times as
// long.
constexpr int kCallTimeoutMs = 3000;
constexpr double kRetryAfter = 1.0;          // seconds between attempts to make a session
constexpr double kTransferSeconds = 5.0;     // a transfer's write, at most

using Content = std::map<std::string, std::string>;

Reply call(GDBusConnection* connection, const char* destination, const std::string& path, const char* interface,
           const char* method, GVariant* parameters = nullptr) {
  return callSync(connection, Call{destination, path, interface, method, parameters}, kCallTimeoutMs);
}

// The object path or string of a reply "(o)" / "(s)" / "(v)" holding one.
std::string firstString(const Reply& reply) {
  // A missing child or one of another type gives the empty string, which start() treats as failure
  // at each step.
  Variant child = firstChild(reply);
  if (!child || !(g_variant_is_of_type(child.get(), G_VARIANT_TYPE_STRING) ||
                  g_variant_is_of_type(child.get(), G_VARIANT_TYPE_OBJECT_PATH)))
    return "";
  return g_variant_get_string(child.get(), nullptr);
}

// The strings of an "as" value, or of an "(as)" one (the compositor wraps
// the clipboard's types in a tuple).
std::vector<std::string> stringsOf(GVariant* value) {
  std::vector<std::string> out;
  if (!value) return out;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("(as)"))) {
    Variant inner(g_variant_get_child_value(value, 0));
    return stringsOf(inner.get());
  }
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) return out;
  gsize count = 0;
  // Only the array is allocated here; the strings still belong to the variant. Hence the copies,
  // and g_free rather than g_strfreev.
  const gchar** strings = g_variant_get_strv(value, &count);
  for (gsize k = 0; k < count; ++k) out.emplace_back(strings[k]);
  g_free(strings);
  return out;
}

// Writes all of `data` into a pipe within the deadline; false when the
// reader went away or did not read in time.
bool writeAll(int fd, const std::string& data, double deadline) {
  // On a blocking pipe, write() would wait for a slow reader past the deadline. Non-blocking, a
  // full pipe gives EAGAIN and the waiting is left to poll.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // A full pipe or an interrupted call goes on to the wait below. Anything else ends the
    // transfer, such as EPIPE when the reader has closed its end.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const double left = deadline - steadySeconds();
    if (left <= 0) return false;
    pollfd watched{fd, POLLOUT, 0};
    // Rounded up so that a rest below one millisecond still waits: 0.0004 s becomes 1 ms, where 0
    // would make the loop spin. The result of poll is not needed, since the next write and the
    // deadline check tell the same.
    poll(&watched, 1, static_cast<int>(std::ceil(left * 1000)));
  }
  return true;
}

// Reads a pipe to its end within the deadline, up to `limit` bytes.
std::optional<std::string> readAll(int fd, double deadline, size_t limit) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Zero bytes means that every writer has closed the pipe: the content is complete.
    if (n == 0) return out;
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      // Content of exactly `limit` bytes is accepted. One byte more and the whole is refused
      // rather than cut short. The check follows the append, so the string may briefly exceed the
      // limit by up to one buffer.
      if (out.size() > limit) return std::nullopt;
      continue;
    }
    if (errno != EAGAIN && errno != EINTR) return std::nullopt;
    const double left = deadline - steadySeconds();
    if (left <= 0) return std::nullopt;
    pollfd watched{fd, POLLIN, 0};
    poll(&watched, 1, static_cast<int>(std::ceil(left * 1000)));
  }
}

// A method call that returns one file descriptor ("(h)"); -1 when it fails.
int callForDescriptor(GDBusConnection* connection, const std::string& path, const char* method, GVariant* parameters) {
  GUnixFDList* fds = nullptr;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      connection, kRemoteDesktop, path.c_str(), kSession, method, parameters, G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
  g_clear_error(&error);
  int fd = -1;
  if (reply && fds) {
    gint32 handle = -1;
    g_variant_get(reply, "(h)", &handle);
    // The handle in the reply is an index into the descriptor list, not a descriptor. The list
    // hands out a duplicate, which stays open when the list is released below.
    fd = g_unix_fd_list_get(fds, handle, nullptr);
  }
  if (reply) g_variant_unref(reply);
  if (fds) g_object_unref(fds);
  return fd;
}

}  // namespace

// What the bus's worker thread records for the caller and the answering
// thread. Shared with the connection's filter, which may still run for a
// moment after it is removed.
struct RemoteDesktopSession::Inbox {
  // Holds all that an answer needs, so the answering thread can work without the mutex, and a
  // later change of session or offer does not touch a request already queued.
  struct Request {
    Connection connection;
    std::string sessionPath;
    std::string type;
    uint32_t serial = 0;
    // Null when nothing was on offer as the request came in. The map is const, so threads may read
    // it without the lock.
    std::shared_ptr<const Content> content;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::string sessionPath;  // the session whose signals are taken
  std::string sender;       // the compositor's unique bus name: the only sender believed
  bool closed = false;      // that session was closed
  bool stopping = false;
  ClipboardOwner owner;
  std::shared_ptr<const Content> offered;  // what requests are answered with
  std::deque<Request> requests;
  // Running totals over all sessions, not reset when one is dropped. A request counts as answered
  // even if its write failed, so the two meet again once the queue is worked off.
  uint64_t received = 0, answered = 0;
};

namespace {

using Inbox = RemoteDesktopSession::Inbox;

// Runs on the bus's worker thread for messages in both directions. Returning the message passes it
// on; returning null swallows it, and then the filter has to release it. The tests before the lock
// keep method replies and foreign signals from touching the mutex.
GDBusMessage* takeSessionSignals(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                                 gpointer data) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL) return message;
  const char* interface = g_dbus_message_get_interface(message);
  const char* path = g_dbus_message_get_path(message);
  const char* member = g_dbus_message_get_member(message);
  if (!interface || !path || !member || std::strcmp(interface, kSession) != 0) return message;
  Inbox& inbox = **static_cast<std::shared_ptr<Inbox>*>(data);
  std::lock_guard lock(inbox.mutex);
  // Any client may send a signal to this connection: only the compositor's
  // count.
  const char* sender = g_dbus_message_get_sender(message);
  // After drop() the expected path is empty, which no object path equals, so late signals of an
  // old session are passed over.
  if (inbox.sessionPath != path || !sender || inbox.sender != sender) return message;
  GVariant* body = g_dbus_message_get_body(message);
  if (std::strcmp(member, "Closed") == 0) {
    inbox.closed = true;
  } else if (std::strcmp(member, "SelectionOwnerChanged") == 0 && body &&
             g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})"))) {
    Variant options(g_variant_get_child_value(body, 0));
    Variant types(g_variant_lookup_value(options.get(), "mime-types", nullptr));
    Variant ours(g_variant_lookup_value(options.get(), "session-is-owner", G_VARIANT_TYPE_BOOLEAN));
    // A signal without "mime-types" leaves the list empty, and one without "session-is-owner"
    // counts as another's clipboard.
    inbox.owner.types = stringsOf(types.get());
    inbox.owner.ours = ours && g_variant_get_boolean(ours.get());
  } else if (std::strcmp(member, "SelectionTransfer") == 0 && body &&
             g_variant_is_of_type(body, G_VARIANT_TYPE("(su)"))) {
    const gchar* type = nullptr;
    guint32 serial = 0;
    g_variant_get(body, "(&su)", &type, &serial);
    // The path and type point into the message, which is released below, so the request copies
    // them. It also takes its own reference to the connection, and the content on offer at this
    // moment.
    inbox.requests.push_back(Inbox::Request{Connection(G_DBUS_CONNECTION(g_object_ref(connection))), path, type,
                                            serial, inbox.offered});
    ++inbox.received;
  } else {
    return message;
  }
  // Wakes both kinds of waiters: the answering thread, for a new request, and
  // waitForTransfersAfter, for the count.
  inbox.changed.notify_all();
  g_object_unref(message);
  return nullptr;
}

// Answers one transfer request: the content of its type into the pipe the
// compositor gives.
void answer(const Inbox::Request& request) {
  GDBusConnection* connection = request.connection.get();
  const int fd = callForDescriptor(connection, request.sessionPath, "SelectionWrite",
                                   g_variant_new("(u)", request.serial));
  bool written = false;
  if (fd >= 0) {
    if (request.content) {
      auto found = request.content->find(request.type);
      written = found != request.content->end() && writeAll(fd, found->second, steadySeconds() + kTransferSeconds);
    }
    ::close(fd);
  }
  // Sent in every case, with false when there was no pipe, the type is not on offer or the write
  // fell short. The serial tells the compositor which request is over.
  call(connection, kRemoteDesktop, request.sessionPath, kSession, "SelectionWriteDone",
       g_variant_new("(ub)", request.serial, written));
}

}  // namespace

RemoteDesktopSession::RemoteDesktopSession() : inbox_(std::make_shared<Inbox>()) {
  // The thread holds its own share of the inbox and does not use `this`.
  answerer_ = std::thread([inbox = inbox_] {
    // A reader that closes its pipe early must not end the process.
    sigset_t pipe;
    // Blocked for this thread alone. A write to a pipe without a reader then fails with EPIPE,
    // which writeAll reports as false.
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::unique_lock lock(inbox->mutex);
    for (;;) {
      inbox->changed.wait(lock, [&] { return inbox->stopping || !inbox->requests.empty(); });
      // Stopping comes before the queue: requests still waiting at the end are not answered.
      if (inbox->stopping) return;
      Inbox::Request request = std::move(inbox->requests.front());
      inbox->requests.pop_front();
      // The filter needs this mutex on the worker thread, and that thread also delivers the reply
      // that answer() waits for. Holding the lock here would stall both until the call timed out.
      lock.unlock();
      answer(request);
      // Let go before the lock is taken again: this may be the last reference, and closing a
      // connection under the mutex could hold up the filter.
      request.connection.reset();
      lock.lock();
      ++inbox->answered;
      inbox->changed.notify_all();
    }
  });
}

RemoteDesktopSession::~RemoteDesktopSession() {
  // The order matters. The session is stopped while the connection still works, then the thread is
  // told to stop and joined, which waits for an answer in progress, and only then is the
  // connection closed.
  drop();
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->stopping = true;
  }
  inbox_->changed.notify_all();
  answerer_.join();
  if (connection_) {
    if (filter_) g_dbus_connection_remove_filter(connection_.get(), filter_);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
}

// Gives the open connection, or makes a new one if there is none or the bus has closed it. The
// pointer is borrowed from connection_; null when the bus cannot be reached.
GDBusConnection* RemoteDesktopSession::connection() {
  if (connection_ && !g_dbus_connection_is_closed(connection_.get())) return connection_.get();
  if (connection_) {
    g_dbus_connection_remove_filter(connection_.get(), filter_);
    filter_ = 0;
    connection_.reset();
  }
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  // A private connection rather than GLib's shared one, so the filter sees only this object's
  // traffic and closing it disturbs nobody else.
  GDBusConnection* opened = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (!opened) return nullptr;
  connection_.reset(opened);
  // The filter gets a shared pointer of its own on the heap, deleted when GLib is done with the
  // filter. That keeps the inbox alive for a call still running after removal.
  filter_ = g_dbus_connection_add_filter(opened, takeSessionSignals, new std::shared_ptr<Inbox>(inbox_),
                                         [](gpointer data) { delete static_cast<std::shared_ptr<Inbox>*>(data); });
  return opened;
}

// Started tells the caller that the session is new, so keys held or content offered in an earlier
// one are gone. Running means the same session as before.
RemoteDesktopSession::Readiness RemoteDesktopSession::ensure() {
  if (!sessionPath_.empty()) {
    bool closed = false;
    {
      std::lock_guard lock(inbox_->mutex);
      closed = inbox_->closed;
    }
    if (!closed && connection_ && !g_dbus_connection_is_closed(connection_.get())) return Readiness::Running;
    drop();
  }
  if (steadySeconds() < retryAt_) return Readiness::Unavailable;
  if (start()) return Readiness::Started;
  drop();
  // Counted from the end of the attempt, which may itself take seconds: one that fails at 12.5
  // allows the next at 13.5. Until then ensure() returns at once.
  retryAt_ = steadySeconds() + kRetryAfter;
  return Readiness::Unavailable;
}

bool RemoteDesktopSession::start() {
  GDBusConnection* bus = connection();
  if (!bus) return false;
  // Signals carry the sender's unique name, not the well-known one, so the filter needs the
  // owner's name to compare with.
  const std::string sender = firstString(call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kRemoteDesktop)));
  const std::string session = firstString(call(bus, kRemoteDesktop, kRemoteDesktopPath, kRemoteDesktop, "CreateSession"));
  if (sender.empty() || session.empty()) return false;
  // Set before the remaining steps, so that when one of them fails, the drop() in ensure() can
  // stop the half-made session.
  sessionPath_ = session;
  {
    // The filter must know the path and sender before signals are asked for, or the first ones
    // would be passed over.
    std::lock_guard lock(inbox_->mutex);
    inbox_->sessionPath = session;
    inbox_->sender = sender;
    inbox_->closed = false;
    inbox_->owner = {};
  }
  const std::string rule = "type='signal',sender='" + std::string(kRemoteDesktop) + "',interface='" + kSession +
                           "',path='" + session + "'";
  if (!call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
            g_variant_new("(s)", rule.c_str()))
           .ok())
    return false;
  // The id ties the screen cast to this session. Absolute pointer positions are given relative to
  // a stream, so the session needs one even though no picture is used here.
  const std::string id = firstString(
      call(bus, kRemoteDesktop, session, kProperties, "Get", g_variant_new("(ss)", kSession, "SessionId")));
  if (id.empty()) return false;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "remote-desktop-session-id", g_variant_new_string(id.c_str()));
  const std::string cast = firstString(
      call(bus, kScreenCast, kScreenCastPath, kScreenCast, "CreateSession", g_variant_new("(a{sv})", &options)));
  if (cast.empty()) return false;

  // One stream per logical monitor, by its first connector.
  std::vector<std::string> connectors;
  Reply state = call(bus, kDisplayConfig, kDisplayConfigPath, kDisplayConfig, "GetCurrentState");
  if (state.ok()) {
    // Item 2 of the reply lists the logical monitors; item 5 of each lists its physical ones,
    // whose first string is the connector. Mirrored monitors share one logical monitor and so get
    // one stream.
    Variant logical(g_variant_get_child_value(state.value.get(), 2));
    GVariantIter monitors;
    g_variant_iter_init(&monitors, logical.get());
    while (GVariant* monitor = g_variant_iter_next_value(&monitors)) {
      Variant owned(monitor);
      Variant specs(g_variant_get_child_value(monitor, 5));
      if (g_variant_n_children(specs.get()) > 0) {
        const gchar* connector = nullptr;
        g_variant_get_child(specs.get(), 0, "(&sss&s)", &connector, nullptr, nullptr, nullptr);
        if (connector) connectors.emplace_back(connector);
      }
    }
  }
  if (connectors.empty()) connectors.emplace_back("");  // the primary monitor
  std::vector<std::string> streamPaths;
  for (const std::string& connector : connectors) {
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
    const std::string stream = firstString(call(bus, kScreenCast, cast, kScreenCastSession, "RecordMonitor",
                                                g_variant_new("(sa{sv})", connector.c_str(), &none)));
    // One monitor without a stream fails the whole start, since points on it could not be reached.
    if (stream.empty()) return false;
    streamPaths.push_back(stream);
  }
  // Comes after the streams are recorded. The cast gets no start call of its own.
  if (!sessionCall("Start", nullptr)) return false;

  // Each stream's place on the desktop is known once the session runs.
  streams_.clear();
  for (const std::string& path : streamPaths) {
    Variant parameters = firstChild(
        call(bus, kScreenCast, path, kProperties, "Get", g_variant_new("(ss)", kScreenCastStream, "Parameters")));
    Stream stream{path, {}};
    int32_t x = 0, y = 0, width = 0, height = 0;
    if (parameters && g_variant_lookup(parameters.get(), "position", "(ii)", &x, &y) &&
        g_variant_lookup(parameters.get(), "size", "(ii)", &width, &height))
      stream.area = Rect{double(x), double(y), double(width), double(height)};
    streams_.push_back(stream);
  }
  GVariantBuilder clipboard;
  g_variant_builder_init(&clipboard, G_VARIANT_TYPE_VARDICT);
  // The last step decides the result: a session without clipboard access is dropped as a failure.
  return sessionCall("EnableClipboard", g_variant_new("(a{sv})", &clipboard));
}

void RemoteDesktopSession::drop() {
  // A shorter limit than for other calls, since ensure() and the destructor wait for it. The
  // result is ignored: the session is forgotten either way.
  if (!sessionPath_.empty() && connection_ && !g_dbus_connection_is_closed(connection_.get()))
    callSync(connection_.get(), Call{kRemoteDesktop, sessionPath_, kSession, "Stop", nullptr}, 500);
  sessionPath_.clear();
  streams_.clear();
  // Requests already queued are left in place. They carry their own path and content, and
  // answering them keeps the two counts in step.
  std::lock_guard lock(inbox_->mutex);
  inbox_->sessionPath.clear();
  inbox_->owner = {};
  inbox_->offered.reset();
}

bool RemoteDesktopSession::sessionCall(const char* method, GVariant* parameters) {
  if (sessionPath_.empty() || !connection_) {
    // New parameters are floating and no call will take them over, so they are sunk and released
    // here.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return false;
  }
  const Reply reply = call(connection_.get(), kRemoteDesktop, sessionPath_, kSession, method, parameters);
  if (reply.ok()) return true;
  // The session or the compositor is gone: the next ensure() makes another.
  // (An event the session refuses, such as the release of a key it does not
  // hold, leaves it as it is.)
  if (reply.error == platform::AxError::InvalidUIElement || reply.error == platform::AxError::CannotComplete) {
    std::lock_guard lock(inbox_->mutex);
    inbox_->closed = true;
  }
  return false;
}

// The code is an evdev one, as in KeyStroke, without XKB's offset of 8.
bool RemoteDesktopSession::key(uint32_t code, bool down) {
  return sessionCall("NotifyKeyboardKeycode", g_variant_new("(ub)", code, down));
}

// Left and top edges belong to a stream, right and bottom ones do not: with two monitors 1920 wide
// side by side, x = 1920 is on the second. A point on no stream falls to the first. The pointer is
// valid until streams_ changes.
const RemoteDesktopSession::Stream* RemoteDesktopSession::streamAt(Point global) const {
  for (const Stream& stream : streams_)
    if (global.x >= stream.area.x && global.y >= stream.area.y && global.x < stream.area.x + stream.area.width &&
        global.y < stream.area.y + stream.area.height)
      return &stream;
  return streams_.empty() ? nullptr : &streams_.front();
}

bool RemoteDesktopSession::pointerTo(Point global) {
  const Stream* stream = streamAt(global);
  if (!stream) return false;
  // The position is relative to the stream's corner: global x 2000 on a monitor starting at 1920
  // is sent as 80.
  return sessionCall("NotifyPointerMotionAbsolute", g_variant_new("(sdd)", stream->path.c_str(),
                                                                  global.x - stream->area.x, global.y - stream->area.y));
}

bool RemoteDesktopSession::pointerBy(double dx, double dy) {
  return sessionCall("NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy));
}

bool RemoteDesktopSession::button(int32_t code, bool down) {
  return sessionCall("NotifyPointerButton", g_variant_new("(ib)", code, down));
}

bool RemoteDesktopSession::wheelSteps(uint32_t axis, int32_t steps) {
  // g_variant_new reads variadic arguments, so each must have exactly the width its letter names:
  // u and i are 32 bits.
  return sessionCall("NotifyPointerAxisDiscrete", g_variant_new("(ui)", axis, steps));
}

// Asks the compositor on each call. Absent means the state could not be learned, which is not the
// same as off.
std::optional<bool> RemoteDesktopSession::capsLock() {
  if (sessionPath_.empty() || !connection_) return std::nullopt;
  Variant value = firstChild(call(connection_.get(), kRemoteDesktop, sessionPath_, kProperties, "Get",
                                  g_variant_new("(ss)", kSession, "CapsLockState")));
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
  return g_variant_get_boolean(value.get());
}

// A copy, since the worker thread may replace the original at the next signal. Empty from the
// start of a session until its first owner signal.
RemoteDesktopSession::ClipboardOwner RemoteDesktopSession::clipboardOwner() {
  std::lock_guard lock(inbox_->mutex);
  return inbox_->owner;
}

std::optional<std::string> RemoteDesktopSession::readClipboard(const std::string& type, double seconds,
                                                               size_t limit) {
  if (sessionPath_.empty() || !connection_) return std::nullopt;
  // Taken before the call, so the time spent getting the pipe counts against `seconds`. The call
  // itself is bounded only by its own timeout.
  const double deadline = steadySeconds() + seconds;
  const int fd = callForDescriptor(connection_.get(), sessionPath_, "SelectionRead", g_variant_new("(s)", type.c_str()));
  if (fd < 0) return std::nullopt;
  auto content = readAll(fd, deadline, limit);
  ::close(fd);
  return content;
}

// The number returned is meant for waitForTransfersAfter: requests counted beyond it came after
// this offer was accepted.
std::optional<uint64_t> RemoteDesktopSession::offerClipboard(std::map<std::string, std::string> content) {
  if (content.empty()) return std::nullopt;
  GVariantBuilder types;
  g_variant_builder_init(&types, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& [type, bytes] : content) g_variant_builder_add(&types, "s", type.c_str());
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "mime-types", g_variant_builder_end(&types));
  {
    // Requests that arrive from now on are for this content.
    std::lock_guard lock(inbox_->mutex);
    // Has to precede SetSelection: a reader may ask before that call returns, and its request
    // would otherwise be queued with the former content.
    inbox_->offered = std::make_shared<const Content>(std::move(content));
  }
  if (!sessionCall("SetSelection", g_variant_new("(a{sv})", &options))) return std::nullopt;
  // The reply came after every signal the compositor sent before it, and
  // the filter has counted those.
  std::lock_guard lock(inbox_->mutex);
  return inbox_->received;
}

// True once a request beyond `count` has come and none is left open. With count 4, received 6 and
// answered 5 it still waits; at 6 it returns. False when the time runs out first.
bool RemoteDesktopSession::waitForTransfersAfter(uint64_t count, double seconds) {
  std::unique_lock lock(inbox_->mutex);
  return inbox_->changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
    return inbox_->received > count && inbox_->answered >= inbox_->received;
  });
}

// Needs only the connection, which it opens if necessary, and no session.
std::optional<double> RemoteDesktopSession::idleSeconds() {
  GDBusConnection* bus = connection();
  if (!bus) return std::nullopt;
  Reply reply = call(bus, kIdleMonitor, kIdleMonitorPath, kIdleMonitor, "GetIdletime");
  // The type is checked first because g_variant_get requires a value that matches its format.
  if (!reply.ok() || !g_variant_is_of_type(reply.value.get(), G_VARIANT_TYPE("(t)"))) return std::nullopt;
  guint64 milliseconds = 0;
  g_variant_get(reply.value.get(), "(t)", &milliseconds);
  return static_cast<double>(milliseconds) / 1000;
}

}  // namespace handrel::linux_desktop
