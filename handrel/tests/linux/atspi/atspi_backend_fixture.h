#pragma once
// What the tests of the AT-SPI backend share: the program's private session
// bus (one for the whole program, as GLib keeps one session connection per
// process), a fixture that serves a fake application's tree and makes a
// fresh backend to read it through the accessibility seam, and readers that
// print what the seam answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_atspi_peer.h"
#include "platform/accessibility.h"
#include "platform/linux/atspi/atspi_accessibility.h"

namespace handrel::testing {

// The states of an object shown on the screen, with `extra` added.
inline std::vector<uint32_t> shown(std::vector<uint32_t> extra = {}) {
  std::vector<uint32_t> states = {fake::state::kEnabled, fake::state::kSensitive, fake::state::kShowing,
                                  fake::state::kVisible};
  states.insert(states.end(), extra.begin(), extra.end());
  return states;
}

class AtspiBackendTest : public ::testing::Test {
 protected:
  // Starts a fake application serving `tree` and a backend to read it.
  void serve(std::vector<fake::FakeObject> tree, fake::FakePeerOptions options = {},
             linux_desktop::AtspiAccessibility::WindowMatcher windowMatcher = {}, linux_desktop::WindowManagerHooks hooks = {});
  void TearDown() override;

  platform::Accessibility& ax() { return *backend_; }
  fake::FakeAtspiPeer& peer() { return *peer_; }
  // The fake application's element (the application of this process).
  platform::ElementRef app();
  // The element reached from the application by child indexes through
  // AXChildren ({0} is the first window); null, with a test failure, when
  // there is none.
  platform::ElementRef at(const std::vector<size_t>& indexes);

 private:
  std::unique_ptr<fake::FakeAtspiPeer> peer_;
  std::unique_ptr<linux_desktop::AtspiAccessibility> backend_;
};

// An attribute's answer as text: "'text'", a number, "(x,y)", "w×h",
// "→'title'" for an element, "[n]" for a list, "error N" for an error.
std::string show(platform::Accessibility& ax, const platform::AxResult<platform::AttrValue>& answer);
std::string read(platform::Accessibility& ax, const platform::ElementRef& element, const std::string& attribute);

// `root` and the tree below it, one line per element indented by depth, each
// line the answers of `attributes` in order; children are read with
// AXChildren after the element's own attributes (as the core's walks do).
std::string dump(platform::Accessibility& ax, const platform::ElementRef& root,
                 const std::vector<std::string>& attributes);

}  // namespace handrel::testing
