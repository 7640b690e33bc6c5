#pragma once
// What a fake AT-SPI application answers: every call to one of its objects,
// served from the table of fake_tree.h the way a toolkit's bridge does, and
// the calls to the desktop's services that the backend finds it through.
// No threads and no connections (FakeAtspiPeer brings those); not
// thread-safe.
//
// Interfaces: Accessible (methods and properties), Component, Action, Text,
// EditableText, Value, Selection, Collection (GetMatches), Cache (GetItems
// at /org/a11y/atspi/cache), Application, Properties (Get, GetAll, Set).
// Writes (SetTextContents, InsertText, DeleteText, Value.CurrentValue,
// GrabFocus, Selection, DoAction on checkable objects) change the table. An
// interface an object does not offer answers with the options' error; an
// unknown path answers UnknownObject.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_tree.h"

namespace handrel::testing::fake {

struct FakePeerOptions {
  bool cache = true;                 // the Cache interface is served
  // The cache leaves out the objects below this path, as a browser leaves
  // out the page it opened after its first ("" lists every object).
  std::string uncachedBelow;
  bool collection = true;            // every object offers Collection
  bool peerToPeer = true;            // GetApplicationBusAddress gives a private server's address ("" when off)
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

// A reply: a body tuple (floating), or an error name and text.
struct FakeAnswer {
  GVariant* body = nullptr;
  std::string error, message;
};

// The short spelling of a call: "Accessible.GetRole" for a method,
// "Accessible.Name" for a property read, "Value.CurrentValue=" for a
// property write, "Accessible.*" for GetAll (interfaces of AT-SPI by their
// last word).
std::string spell(GDBusMessage* call);

class FakeApplication {
 public:
  // Runs a write after `ms` milliseconds (the peer's timer).
  using Later = std::function<void(int ms, std::function<void()> write)>;
  // The root row (kRoot) is added, as an application named "fake", when the
  // table has none.
  FakeApplication(std::vector<FakeObject> tree, FakePeerOptions options, Later later);

  // Where the application is: its unique bus name, the bus's address (which
  // org.a11y.Bus gives as the accessibility bus) and its peer-to-peer
  // address ("" when none).
  void place(std::string busName, std::string busAddress, std::string peerAddress);

  FakeAnswer answer(GDBusMessage* call);
  // A call to org.a11y.Bus (GetAddress, org.a11y.Status) or to the registry
  // (its root's children: this application).
  FakeAnswer answerDesktop(GDBusMessage* call);

  FakeObject* find(const std::string& path);
  const FakeObject* find(const std::string& path) const;

 private:
  FakeAnswer answerObject(FakeObject& object, const std::string& iface, const std::string& member, GVariant* args,
                          const std::string& what);
  FakeAnswer property(FakeObject& object, const std::string& iface, const std::string& name);
  FakeAnswer setProperty(FakeObject& object, const std::string& iface, const std::string& name, GVariant* value);
  GVariant* cacheItems();
  bool isBelow(const FakeObject& object, const std::string& ancestor) const;
  GVariant* matches(const FakeObject& root, GVariant* rule, uint32_t sortBy, int32_t count);
  void afterLag(std::function<void()> write);

  std::vector<FakeObject*> childrenOf(const std::string& path);
  GVariant* ref(const std::string& path) const;
  std::vector<std::string> interfacesOf(const FakeObject& object) const;

  const FakePeerOptions options_;
  Later later_;
  std::vector<FakeObject> tree_;
  std::string busName_, busAddress_, peerAddress_;
};

}  // namespace handrel::testing::fake
