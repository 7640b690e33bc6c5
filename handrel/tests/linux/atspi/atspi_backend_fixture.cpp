/*
 * Runs a private session bus for the whole test program, puts a fake application on it for a test,
 * and turns what the backend answers into text. The environment exports the bus address, serve()
 * reads it back, starts the peer there and then makes the backend. A test has to call serve()
 * before ax(), app() or at(), which use what it made. at() goes down from this process's
 * application through its child lists; dump() goes the same way over the whole tree and prints
 * through read() and show().
 */
#include "atspi_backend_fixture.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "platform/ax_vocabulary.h"
#include "private_session_bus.h"

namespace handrel::testing {
namespace {

namespace ax = platform::ax;

// The private bus, named in DBUS_SESSION_BUS_ADDRESS before GLib makes its
// session connection. That connection is told not to end the process when
// the bus goes, and is closed before the bus is ended.
class PrivateBusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    bus_ = PrivateSessionBus::start(error);
    ASSERT_TRUE(bus_) << error;
    // The last argument replaces an address already set, so a desktop session's own bus is not
    // used by mistake.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    GError* gerror = nullptr;
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
    ASSERT_TRUE(session_) << (gerror ? gerror->message : "no session bus");
    g_dbus_connection_set_exit_on_close(session_, FALSE);
  }
  void TearDown() override {
    // Null when SetUp stopped at an assertion, as the test framework still runs TearDown then.
    if (session_) {
      g_dbus_connection_close_sync(session_, nullptr, nullptr);
      g_object_unref(session_);
      session_ = nullptr;
    }
    bus_.reset();
  }

 private:
  std::unique_ptr<PrivateSessionBus> bus_;
  GDBusConnection* session_ = nullptr;
};

// The initializer registers the environment before main runs the tests. The framework owns and
// deletes the object, so nothing here may delete it.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

// %g drops trailing zeros and keeps six significant digits: 30 gives "30" and 60.5 gives "60.5".
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

void AtspiBackendTest::serve(std::vector<fake::FakeObject> tree, fake::FakePeerOptions options,
                             linux_desktop::AtspiAccessibility::WindowMatcher windowMatcher, linux_desktop::WindowManagerHooks hooks) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(address);
  peer_ = std::make_unique<fake::FakeAtspiPeer>(std::move(tree), std::move(options));
  std::string error;
  ASSERT_TRUE(peer_->start(address, error)) << error;
  backend_ = std::make_unique<linux_desktop::AtspiAccessibility>(std::move(windowMatcher), std::move(hooks));
}

// The backend goes before the peer it reads. Tests that serve in a loop call this themselves and
// the framework calls it once more, so stop() must bear a second call on the same peer.
void AtspiBackendTest::TearDown() {
  backend_.reset();
  if (peer_) peer_->stop();
}

platform::ElementRef AtspiBackendTest::app() { return backend_->applicationElement(getpid()); }

platform::ElementRef AtspiBackendTest::at(const std::vector<size_t>& indexes) {
  platform::ElementRef element = app();
  for (size_t index : indexes) {
    auto children = backend_->copyAttribute(element, ax::attribute::Children);
    auto* list = std::get_if<platform::ElementList>(&children.value);
    // ADD_FAILURE and a null return stand in for ASSERT, which cannot be used in a function that
    // returns a value.
    if (!children.ok() || !list || index >= list->size()) {
      ADD_FAILURE() << "no child " << index << " (" << show(*backend_, children) << ")";
      return nullptr;
    }
    element = (*list)[index];
  }
  return element;
}

std::string show(platform::Accessibility& ax, const platform::AxResult<platform::AttrValue>& answer) {
  if (!answer.ok()) return "error " + std::to_string(static_cast<int>(answer.error));
  const auto& v = answer.value;
  if (auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
  if (auto* n = std::get_if<platform::Number>(&v)) return number(n->value);
  if (auto* p = std::get_if<Point>(&v)) return "(" + number(p->x) + "," + number(p->y) + ")";
  if (auto* s = std::get_if<Size>(&v)) return number(s->width) + "x" + number(s->height);
  // An element is shown by its title, so show() and read() call each other here.
  if (auto* e = std::get_if<platform::ElementRef>(&v)) return "->" + read(ax, *e, ax::attribute::Title);
  if (auto* l = std::get_if<platform::ElementList>(&v)) return "[" + std::to_string(l->size()) + "]";
  return "other";
}

std::string read(platform::Accessibility& ax, const platform::ElementRef& element, const std::string& attribute) {
  return show(ax, ax.copyAttribute(element, attribute));
}

namespace {
// Writes the element's line before its children's, with two spaces for each depth. A failed or
// missing child list ends the branch, but the element's own line stays.
void dumpInto(platform::Accessibility& ax, const platform::ElementRef& element,
              const std::vector<std::string>& attributes, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(2 * depth), ' ');
  for (size_t k = 0; k < attributes.size(); ++k) out += (k ? " " : "") + read(ax, element, attributes[k]);
  out += "\n";
  auto children = ax.copyAttribute(element, ax::attribute::Children);
  auto* list = std::get_if<platform::ElementList>(&children.value);
  if (!children.ok() || !list) return;
  for (const auto& child : *list) dumpInto(ax, child, attributes, depth + 1, out);
}
}  // namespace

std::string dump(platform::Accessibility& ax, const platform::ElementRef& root,
                 const std::vector<std::string>& attributes) {
  std::string out;
  dumpInto(ax, root, attributes, 0, out);
  return out;
}

}  // namespace handrel::testing
