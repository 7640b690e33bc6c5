/*
 * Runs JavaScript inside KWin and brings one JSON value back to the calling thread. run() writes
 * the script to a file, registers a random token, has KWin load and start the script, and sleeps
 * on a condition variable. The script calls back over D-Bus, where filter() picks the message up
 * on GDBus's worker thread and take() stores the answer under its token and wakes the waiters. The
 * mutex guards the answers and the name of KWin's connection, and must not be held across a D-Bus
 * call, because the worker thread needs it.
 */
#include "platform/linux/kde/kwin/kwin_scripts.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/json.h"

namespace handrel::linux_desktop {
namespace {

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kAnswerPath = "/org/handrel/KWinScriptAnswer";
constexpr const char* kAnswerInterface = "org.handrel.KWinScriptAnswer";
constexpr const char* kAnswerMethod = "Answer";

// The script: the caller's functions and body, then the answer: the JSON
// text of `out`, or "" when the body threw.
std::string scriptText(const std::string& prelude, const std::string& body, const std::string& service,
                       const std::string& token) {
  // The body gets a function of its own, so it may use `return` and its locals stay apart from
  // `out`. The prelude stands outside the try and should only define things: a throw there would
  // skip the callback, and run() would wait out its time. An `out` of [1, 2] is sent as "[1,2]";
  // undefined becomes null first, because JSON.stringify(undefined) gives no string.
  return prelude + "\nlet out = null, failed = false;\ntry {\n(function () {\n" + body +
         "\n})();\n} catch (e) { failed = true; }\ncallDBus(" + jsonLiteral(service) + ", " + jsonLiteral(kAnswerPath) +
         ", " + jsonLiteral(kAnswerInterface) + ", " + jsonLiteral(kAnswerMethod) + ", " + jsonLiteral(token) +
         ", failed ? \"\" : JSON.stringify(out === undefined ? null : out));\n";
}

bool writeFile(const std::string& path, const std::string& text) {
  // O_EXCL and O_NOFOLLOW make the open fail if something already exists at the path, a symbolic
  // link included, instead of writing through it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An error ends the loop early, and the size comparison at the end then reports the incomplete
    // file as a failure.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == text.size();
}

}  // namespace

// Invalid UTF-8 does not throw: the bad bytes become U+FFFD, written as an escape like other
// non-ASCII characters.
std::string jsonLiteral(const std::string& text) {
  // Every character outside ASCII as an escape: no line separator or other
  // character the script engine might read differently.
  return Json(text).dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

std::unique_ptr<KWinScripts> KWinScripts::open(std::string& reason) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    reason = std::string("no session bus: ") + (error ? error->message : "");
    g_clear_error(&error);
    return nullptr;
  }
  // Held by the unique_ptr from the start, so each early return below cleans up through the
  // destructor, which copes with a missing connection, filter or folder.
  std::unique_ptr<KWinScripts> scripts(new KWinScripts);
  // The message bus flag makes GDBus register with the bus and obtain a unique name, which the
  // scripts need as the address for their callback.
  scripts->connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!scripts->connection_) {
    reason = std::string("cannot connect to the session bus: ") + (error ? error->message : "");
    g_clear_error(&error);
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(scripts->connection_, FALSE);
  // This also fills owner_, without which take() would refuse the answers.
  if (scripts->kwinOwner().empty()) {
    reason = "KWin (org.kde.KWin) is not on the session bus";
    return nullptr;
  }
  std::string runtime = g_get_user_runtime_dir();
  std::string folder = runtime + "/handrel-kwin-XXXXXX";
  // The X's are replaced in place. folder_ is set only after success, so the destructor does not
  // try to remove a folder that was not made.
  if (!g_mkdtemp_full(folder.data(), 0700)) {
    reason = "cannot make a folder for KWin scripts in " + runtime;
    return nullptr;
  }
  scripts->folder_ = folder;
  // The filter keeps a raw pointer to the object. Its address is stable because it lives on the
  // heap and cannot be copied, and the destructor removes the filter.
  scripts->filterId_ = g_dbus_connection_add_filter(scripts->connection_, filter, scripts.get(), nullptr);
  return scripts;
}

KWinScripts::~KWinScripts() {
  if (connection_) {
    if (filterId_) g_dbus_connection_remove_filter(connection_, filterId_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  // Removes only an empty folder, which relies on run() having deleted its script files.
  if (!folder_.empty()) g_rmdir(folder_.c_str());
}

std::string KWinScripts::kwinOwner() {
  GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kKWin),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  std::string owner;
  if (reply) {
    const char* name = nullptr;
    g_variant_get(reply, "(&s)", &name);
    owner = name;
    g_variant_unref(reply);
  }
  // Locked only once the call is over: the worker thread that delivers the reply may need the
  // mutex for an answer that arrives meanwhile, and would be stuck. A failed call leaves owner_
  // empty.
  std::lock_guard lock(mutex_);
  owner_ = owner;
  return owner;
}

// Returning the message lets GDBus handle it as usual, which replies to this process's own calls
// depend on. Only incoming calls to the answer path are diverted.
GDBusMessage* KWinScripts::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  if (g_strcmp0(g_dbus_message_get_path(message), kAnswerPath) != 0) return message;
  return static_cast<KWinScripts*>(data)->take(message);
}

// Takes over the message and returns null so that GDBus does not dispatch it further. It must
// therefore send the reply itself, whether the answer is accepted or refused.
GDBusMessage* KWinScripts::take(GDBusMessage* message) {
  GDBusMessage* reply = nullptr;
  GVariant* body = g_dbus_message_get_body(message);
  const char* sender = g_dbus_message_get_sender(message);
  bool accepted = false;
  if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)")) &&
      g_strcmp0(g_dbus_message_get_interface(message), kAnswerInterface) == 0 &&
      g_strcmp0(g_dbus_message_get_member(message), kAnswerMethod) == 0) {
    const char* token = nullptr;
    const char* json = nullptr;
    g_variant_get(body, "(&s&s)", &token, &json);
    std::lock_guard lock(mutex_);
    auto run = answers_.find(token);
    // The last condition lets only the first answer to a run count; a second with the same token
    // is refused.
    if (sender && sender == owner_ && run != answers_.end() && !run->second) {
      run->second = json;
      accepted = true;
      // Wakes all waiters because concurrent runs share the condition variable, and each checks
      // its own token.
      answered_.notify_all();
    }
  }
  reply = accepted ? g_dbus_message_new_method_reply(message)
                   : g_dbus_message_new_method_error_literal(message, "org.freedesktop.DBus.Error.AccessDenied",
                                                             "not an answer this process waits for");
  g_dbus_connection_send_message(connection_, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  g_object_unref(reply);
  g_object_unref(message);
  return nullptr;
}

bool KWinScripts::callKWin(const char* path, const char* interface, const char* method, GVariant* parameters,
                           const char* replyType, GVariant** reply, double timeoutSeconds) {
  GVariant* result = g_dbus_connection_call_sync(
      connection_, kKWin, path, interface, method, parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(timeoutSeconds * 1000), nullptr, nullptr);
  if (!result) return false;
  // With `reply` given, the caller owns the result and must unref it.
  if (reply) *reply = result;
  else g_variant_unref(result);
  return true;
}

std::optional<std::string> KWinScripts::run(const std::string& prelude, const std::string& body,
                                            double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  // The atomic counter keeps the names of concurrent runs apart. The third run of process 4321
  // gets plugin "handrel-4321-3" and file "3.js".
  const uint64_t number = nextRun_++;
  const std::string plugin = "handrel-" + std::to_string(getpid()) + "-" + std::to_string(number);
  // The token is not guessable by other bus clients.
  gchar* random = g_uuid_string_random();
  const std::string token = random;
  g_free(random);
  const std::string script = scriptText(prelude, body, g_dbus_connection_get_unique_name(connection_), token);
  const std::string file = folder_ + "/" + std::to_string(number) + ".js";
  if (!writeFile(file, script)) return std::nullopt;

  {
    // The token must be registered before the script is loaded. The answer can arrive before the
    // reply to start, and another thread's start may run this script too, as it runs whatever is
    // loaded.
    std::lock_guard lock(mutex_);
    answers_.emplace(token, std::nullopt);
  }
  std::optional<std::string> answer;
  GVariant* loaded = nullptr;
  bool ok = callKWin("/Scripting", "org.kde.kwin.Scripting", "loadScript",
                     g_variant_new("(ss)", file.c_str(), plugin.c_str()), "(i)", &loaded, timeoutSeconds);
  if (!ok) {
    kwinOwner();  // KWin may have restarted: the answers come from its new connection
  } else {
    gint32 id = -1;
    g_variant_get(loaded, "(i)", &id);
    g_variant_unref(loaded);
    // Started through Scripting.start (which runs every script loaded and
    // not running yet), not through the script's own object "/ID": KWin
    // numbers scripts by how many are loaded, so while scripts of other
    // callers come and go an ID may name another script's object, or one
    // being removed.
    if (id >= 0 && callKWin("/Scripting", "org.kde.kwin.Scripting", "start", nullptr, nullptr, nullptr, timeoutSeconds)) {
      std::unique_lock lock(mutex_);
      // Waiting releases the mutex so that take() can store the answer. The deadline was fixed
      // before loading, so time spent on the calls shortens the wait; an answer already there is
      // still accepted after it has passed.
      answered_.wait_until(lock, deadline, [&] { return answers_[token].has_value(); });
      answer = answers_[token];
      // Empty text can only mean failure, since even an empty string is sent as two quote
      // characters.
      if (answer && answer->empty()) answer.reset();  // the body threw
    }
    // Done after a timeout or a failed start as well, so the script does not stay loaded in KWin.
    callKWin("/Scripting", "org.kde.kwin.Scripting", "unloadScript", g_variant_new("(s)", plugin.c_str()), "(b)",
             nullptr, 2);
  }
  {
    std::lock_guard lock(mutex_);
    // From here on a late answer finds no token and gets AccessDenied.
    answers_.erase(token);
  }
  g_unlink(file.c_str());
  return answer;
}

}  // namespace handrel::linux_desktop
