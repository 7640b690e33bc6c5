#pragma once
// Short KWin scripts run over D-Bus, each answering with one JSON value.
//
// KWin runs JavaScript files that a session-bus client names
// (org.kde.kwin.Scripting.loadScript, then Scripting.start); no
// permission is involved. A script cannot return a value, so each one calls
// back: its last statement is a callDBus() to this process's connection with
// a token of the run and JSON.stringify(out). The answer is taken only from
// the connection that owns org.kde.KWin, and only with the token of a run in
// progress; anything else gets an AccessDenied error. Every script is
// unloaded once it has answered (or its time is up), and its file removed.
//
// Script files are written to a folder of this process's own in the runtime
// folder (mode 0700). Values enter a script only as JSON literals made by
// the caller (jsonLiteral), never as raw text.
//
// Threads: run may be called from any thread, several at once; each call
// waits for its own answer. The answers are taken off GDBus's worker thread
// by a filter: no main context is involved.

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace handrel::linux_desktop {

class KWinScripts {
 public:
  // A private connection to the session bus and the script folder; null,
  // with the reason, when the bus cannot be reached or KWin is not on it.
  static std::unique_ptr<KWinScripts> open(std::string& reason);
  ~KWinScripts();
  KWinScripts(const KWinScripts&) = delete;
  KWinScripts& operator=(const KWinScripts&) = delete;

  // Runs `body`, the body of a JavaScript function that sets the variable
  // `out` (declared around it) to a value JSON can carry; `prelude`
  // (functions the body uses) comes first. Returns the JSON text of `out`,
  // or absent when KWin refuses the script, the body throws, or no answer
  // comes within `timeoutSeconds`.
  std::optional<std::string> run(const std::string& prelude, const std::string& body, double timeoutSeconds = 3);

  // The connection, for other calls to KWin (screenshots); owned here.
  GDBusConnection* connection() const { return connection_; }

 private:
  KWinScripts() = default;
  static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data);
  GDBusMessage* take(GDBusMessage* message);
  std::string kwinOwner();
  bool callKWin(const char* path, const char* interface, const char* method, GVariant* parameters,
                const char* replyType, GVariant** reply, double timeoutSeconds);

  GDBusConnection* connection_ = nullptr;
  guint filterId_ = 0;
  std::string folder_;
  std::atomic<uint64_t> nextRun_{1};
  std::mutex mutex_;  // guards answers_ and owner_
  std::condition_variable answered_;
  // Runs in progress: token → the answer (absent until it comes).
  std::map<std::string, std::optional<std::string>> answers_;
  std::string owner_;  // unique name of org.kde.KWin's owner
};

// A JavaScript literal of a string (a JSON string: quotes, backslashes,
// control characters and the line separators escaped).
std::string jsonLiteral(const std::string& text);

}  // namespace handrel::linux_desktop
