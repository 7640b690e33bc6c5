/*
 * Starts an application as a child process, polls until its window or its accessible frame
 * appears, then ends and reaps it. The waits and stop() poll running() with 50 ms pauses up to a
 * deadline. running() also reaps the child and then sets pid_ to -1, so later waits fail at once
 * and stop() has nothing left to signal. Windows are looked up through the X server, frames
 * through a D-Bus connection to the accessibility bus.
 */
#include "desktop_app.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "desktop_windows.h"

extern char** environ;

namespace handrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time from stretching or cutting a wait. Fractions
// of a second survive the cast: 0.25 becomes 250000 microseconds.
Clock::time_point deadlineIn(double seconds) {
  return Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
}

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Synchronous D-Bus calls with a 2 s timeout each; null on any error.
GVariant* call(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* replyType) {
  // A reply of another type than `replyType` is an error too, so callers unpack a non-null reply
  // without checking its type. They own it and must unref it.
  return g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
}

GDBusConnection* connect(const char* address) {
  // The message bus flag makes GLib say Hello first; a bus refuses calls from a connection that
  // has not.
  return g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// The accessibility bus, found through the session bus; null when either
// does not answer.
GDBusConnection* connectAccessibilityBus() {
  const char* sessionAddress = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!sessionAddress) return nullptr;
  GDBusConnection* session = connect(sessionAddress);
  if (!session) return nullptr;
  GVariant* reply = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)");
  g_object_unref(session);
  if (!reply) return nullptr;
  const char* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  // `address` points into `reply`, so the reply is released after connecting, not before.
  GDBusConnection* bus = connect(address);
  g_variant_unref(reply);
  return bus;
}

// True when an application registered on the accessibility bus belongs to
// `pid` and has at least one child (its top-level frame).
bool hasAccessibleFrame(GDBusConnection* bus, pid_t pid) {
  GVariant* children = call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                            "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
  if (!children) return false;
  bool found = false;
  GVariantIter* iter = nullptr;
  const char* name = nullptr;
  const char* path = nullptr;
  g_variant_get(children, "(a(so))", &iter);
  // `name` and `path` are borrowed from `children`, which therefore stays referenced until the
  // loop is over.
  while (!found && g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
    GVariant* owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
    if (!owner) continue;
    guint32 ownerPid = 0;
    g_variant_get(owner, "(u)", &ownerPid);
    g_variant_unref(owner);
    // The bus gives the pid behind a connection name. The search goes on after a match without
    // children, as one process can hold several connections.
    if (static_cast<pid_t>(ownerPid) != pid) continue;
    GVariant* count = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), "(v)");
    if (!count) continue;
    GVariant* value = nullptr;
    g_variant_get(count, "(v)", &value);
    found = g_variant_is_of_type(value, G_VARIANT_TYPE_INT32) && g_variant_get_int32(value) > 0;
    g_variant_unref(value);
    g_variant_unref(count);
  }
  g_variant_iter_free(iter);
  g_variant_unref(children);
  return found;
}

}  // namespace

DesktopApp::DesktopApp(std::vector<std::string> argv, std::vector<std::string> extraEnvironment)
    : argv_(std::move(argv)) {
  if (argv_.empty()) throw std::runtime_error("no application to start");
  // Both pointer arrays are built before the fork: if this process has other threads, the child
  // must not allocate memory before exec.
  std::vector<char*> args;
  for (auto& arg : argv_) args.push_back(arg.data());
  args.push_back(nullptr);
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  for (auto& entry : extraEnvironment) environment.push_back(entry.data());
  environment.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    execvpe(args[0], args.data(), environment.data());
    // Reached when exec failed. _exit skips the exit handlers and stdio buffers copied from the
    // parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
}

DesktopApp::~DesktopApp() { stop(); }

bool DesktopApp::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs. Once reaped, its pid may be reused by
  // the system, so it is forgotten here.
  if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
  return pid_ > 0;
}

unsigned long DesktopApp::waitForWindow(double timeoutSeconds) {
  auto deadline = deadlineIn(timeoutSeconds);
  pid_t pid = pid_;
  while (running()) {
    auto windows = viewableClientWindowsOfPid(pid);
    if (!windows.empty()) return windows.front();
    // Checked after the look at the windows, so a timeout of 0 still looks once.
    if (Clock::now() >= deadline) break;
    pause();
  }
  return 0;
}

bool DesktopApp::waitForAccessible(double timeoutSeconds) {
  auto deadline = deadlineIn(timeoutSeconds);
  GDBusConnection* bus = nullptr;
  bool ready = false;
  while (!ready && running()) {
    // The bus may not answer yet while the desktop starts; a failed connection is tried again at
    // the next poll, a good one is kept.
    if (!bus) bus = connectAccessibilityBus();
    ready = bus && hasAccessibleFrame(bus, pid_);
    if (ready || Clock::now() >= deadline) break;
    pause();
  }
  if (bus) g_object_unref(bus);
  return ready;
}

bool DesktopApp::stop(double timeoutSeconds) {
  // Also keeps kill() from getting a pid of -1, which would signal every process this user may
  // signal.
  if (!running()) return true;
  kill(pid_, SIGTERM);
  auto deadline = deadlineIn(timeoutSeconds);
  while (running() && Clock::now() < deadline) pause();
  if (running()) {
    kill(pid_, SIGKILL);
    deadline = deadlineIn(2);
    while (running() && Clock::now() < deadline) pause();
  }
  return !running();
}

}  // namespace handrel::testing
