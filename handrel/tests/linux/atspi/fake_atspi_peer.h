#pragma once
// An in-process fake AT-SPI application for tests of the accessibility
// backend without a desktop: FakeApplication's answers, served over D-Bus:
//
//  - on a message bus given by address (the test's private session bus,
//    which then doubles as the accessibility bus): the application under its
//    unique name, and beside it, on a second connection, the desktop's
//    services the backend finds applications through: org.a11y.Bus
//    (GetAddress answers the same bus; org.a11y.Status.IsEnabled) and
//    org.a11y.atspi.Registry (the root's children: this application);
//  - on a peer-to-peer server of its own, whose address
//    org.a11y.atspi.Application.GetApplicationBusAddress gives (option).
//
// Faults on demand: the options (fake_application.h), and per call (hang,
// delay). Every call to the application is recorded, in spell()'s spelling
// ("Accessible.GetRole", "Accessible.Name", "Value.CurrentValue=").
//
// The peer runs on a thread of its own with its own GMainContext: started
// and stopped by the test (stop() also runs on destruction). Its methods may
// be called from any thread.

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_application.h"

namespace handrel::testing::fake {

// One call the application received.
struct RecordedCall {
  std::string path;
  std::string what;  // the short spelling (see above)
  std::string args;  // the body as GVariant text ("" when none)
  bool overPeer = false;  // came on the peer-to-peer connection
};

class FakeAtspiPeer {
 public:
  explicit FakeAtspiPeer(std::vector<FakeObject> tree, FakePeerOptions options = {});
  ~FakeAtspiPeer();
  FakeAtspiPeer(const FakeAtspiPeer&) = delete;
  FakeAtspiPeer& operator=(const FakeAtspiPeer&) = delete;

  // Connects to the message bus at `busAddress`, takes the service names
  // (replacing a previous owner) and starts serving. False, with `error`
  // set, when any step fails; the peer is then stopped.
  bool start(const std::string& busAddress, std::string& error);
  void stop();

  // The application's unique name on the bus.
  std::string busName() const;

  // Calls to `path` ("" for any) spelled `what` are never answered, or
  // answered `ms` late. answerNormally() drops every such rule.
  void hang(const std::string& path, const std::string& what);
  void delay(const std::string& path, const std::string& what, int ms);
  void answerNormally();

  std::vector<RecordedCall> calls() const;
  // How many calls to `path` ("" for any) were spelled `what`; a `what`
  // ending in '.' counts every call to that interface ("Action.").
  size_t count(const std::string& path, const std::string& what) const;
  void clearCalls();

  // The served object as it is now (after writes); a row with an empty path
  // when there is none.
  FakeObject object(const std::string& path) const;
  // Changes a served object while the peer runs.
  void edit(const std::string& path, const std::function<void(FakeObject&)>& change);

 private:
  struct Mailbox;
  struct Inbox;
  struct Delivery;
  struct Rule;
  enum class Endpoint { Application, Peer, Services };

  void run(std::string address);
  bool connect(const std::string& address, std::string& error);
  void shutdown();
  static gboolean onNewPeer(GDBusServer*, GDBusConnection* connection, gpointer self);
  void listen(GDBusConnection* connection, Endpoint endpoint);
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer mailbox);
  void dispatch(GDBusConnection* connection, GDBusMessage* message, Endpoint endpoint);

  // Runs a write after `ms` milliseconds, on the peer's thread.
  void later(int ms, std::function<void()> write);

  const bool peerToPeer_;
  mutable std::mutex mutex_;  // guards everything below but the thread's own
  FakeApplication app_;
  std::vector<Rule> rules_;
  std::vector<RecordedCall> calls_;
  std::string busName_;

  // Owned by the peer's thread while it runs.
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::vector<std::pair<GDBusConnection*, guint>> connections_;  // each kept, with its filter
  GDBusConnection* appConnection_ = nullptr;                       // two of them
  GDBusConnection* services_ = nullptr;
  GDBusServer* server_ = nullptr;
  std::vector<GDBusMessage*> held_;  // calls that hang
  std::vector<GSource*> timers_;     // late replies and lagging writes
  std::shared_ptr<Mailbox> mailbox_;

  std::condition_variable started_;
  bool starting_ = false, running_ = false;
  std::string startError_;
};

}  // namespace handrel::testing::fake
