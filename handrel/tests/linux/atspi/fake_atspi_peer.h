#pragma once
// An in-process fake AT-SPI application for tests of the accessibility
// backend without a desktop. It serves a tree of objects from a table
// (fake_tree.h) over D-Bus, the way a toolkit's bridge does:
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
// Interfaces: Accessible (methods and properties), Component, Action, Text,
// EditableText, Value, Selection, Collection (GetMatches), Cache (GetItems
// at /org/a11y/atspi/cache), Application, Properties (Get, GetAll, Set).
// Writes (SetTextContents, InsertText, DeleteText, Value.CurrentValue,
// GrabFocus, Selection, DoAction on checkable objects) change the served
// tree. An interface an object does not offer answers with an error; an
// unknown path answers UnknownObject.
//
// Faults on demand: the options below, and per call (hang, delay). Every call
// to the application is recorded, in a short spelling: "Accessible.GetRole"
// for a method, "Accessible.Name" for a property read, "Value.CurrentValue="
// for a property write, "Accessible.*" for GetAll.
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
#include <vector>

#include "fake_tree.h"

namespace handrel::testing::fake {

struct FakePeerOptions {
  bool cache = true;            // the Cache interface is served
  bool collection = true;       // every object offers Collection
  bool peerToPeer = true;       // GetApplicationBusAddress gives a private server's address ("" when off)
  bool accessibilityEnabled = true;  // org.a11y.Status.IsEnabled
  // GetActions lists localized names (GTK does); else the non-localized ones.
  bool actionListLocalized = true;
  // The error of a call to an interface the object lacks: GTK's bridge
  // answers an unknown method; Qt 5 answers "org.freedesktop.DBus.Error.UnknownObject".
  std::string missingInterfaceError = "org.freedesktop.DBus.Error.UnknownMethod";
  // Text and value writes answer at once and show only this long afterwards
  // (browsers apply them in another process).
  int writeLagMs = 0;
  bool writesTakeEffect = true;  // false: writes answer true and change nothing
};

// One call the application received.
struct RecordedCall {
  std::string path;
  std::string what;  // the short spelling (see above)
  std::string args;  // the body as GVariant text ("" when none)
  bool overPeer = false;  // came on the peer-to-peer connection
};

class FakeAtspiPeer {
 public:
  // The root row (kRoot) is added, as an application named "fake", when the
  // table has none.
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
  struct Answer;
  enum class Endpoint { Application, Peer, Services };
  static Answer reply(GVariant* tuple);
  static Answer fail(const std::string& error, const std::string& message);

  void run(std::string address);
  bool connect(const std::string& address, std::string& error);
  void shutdown();
  static gboolean onNewPeer(GDBusServer*, GDBusConnection* connection, gpointer self);
  void listen(GDBusConnection* connection, Endpoint endpoint);
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer mailbox);
  void dispatch(GDBusConnection* connection, GDBusMessage* message, Endpoint endpoint);

  Answer answerServices(GDBusMessage* message);
  Answer answerApplication(GDBusMessage* message, const std::string& what);
  Answer answerObject(FakeObject& object, const std::string& iface, const std::string& member, GVariant* args,
                      const std::string& what);
  Answer property(FakeObject& object, const std::string& iface, const std::string& name);
  Answer setProperty(FakeObject& object, const std::string& iface, const std::string& name, GVariant* value);
  GVariant* cacheItems();
  GVariant* matches(const FakeObject& root, GVariant* rule, uint32_t sortBy, int32_t count);
  void afterLag(std::function<void()> write);

  FakeObject* find(const std::string& path);
  std::vector<FakeObject*> childrenOf(const std::string& path);
  GVariant* ref(const std::string& path) const;
  std::vector<std::string> interfacesOf(const FakeObject& object) const;

  const FakePeerOptions options_;
  mutable std::mutex mutex_;  // guards everything below but the thread's own
  std::vector<FakeObject> tree_;
  std::vector<Rule> rules_;
  std::vector<RecordedCall> calls_;
  std::string busName_, busAddress_, peerAddress_;

  // Owned by the peer's thread while it runs.
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* application_ = nullptr;
  GDBusConnection* services_ = nullptr;
  GDBusServer* server_ = nullptr;
  std::vector<GDBusConnection*> peers_;
  std::vector<GDBusMessage*> held_;  // calls that hang
  std::vector<GSource*> timers_;     // late replies and lagging writes
  std::shared_ptr<Mailbox> mailbox_;

  std::condition_variable started_;
  bool starting_ = false, running_ = false;
  std::string startError_;
};

}  // namespace handrel::testing::fake
