// handrel against real web browsers, Debian's Firefox ESR and Chromium, each
// started once for this program through "launch" (support/browser_session)
// and driven as a user of the assistant would: pages of our own
// (desktop/pages) opened by typing their address, observed, searched and
// operated, with every effect read back from the page itself.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "browser_session.h"
#include "handrel_wire.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

struct Firefox {
  static BrowserKind kind() { return {"Firefox", "firefox-esr.desktop"}; }
};
struct Chromium {
  static BrowserKind kind() { return {"Chromium", "chromium.desktop"}; }
};

// The form page (pages/form.html): its controls by role and name.
struct Control {
  std::string role, name;
};
const Control kNameField{"AXTextField", "Your name"};
const Control kGreetButton{"AXButton", "Greet"};
const Control kSubscribeBox{"AXCheckBox", "Subscribe"};
const Control kDetailsLink{"AXLink", "Details"};
const Control kHeading{"AXHeading", "handrel form page"};

const Json* recordOf(const Json& elements, const Control& control) {
  for (const auto& e : elements)
    if (e["role"] == control.role && e["title"] == control.name) return &e;
  return nullptr;
}

bool nonEmptyInside(const Json& box, const Json& frame) {
  double x = box[0], y = box[1], w = box[2], h = box[3];
  double fx = frame[0], fy = frame[1], fw = frame[2], fh = frame[3];
  return w > 0 && h > 0 && x >= fx - 1 && y >= fy - 1 && x + w <= fx + fw + 1 && y + h <= fy + fh + 1;
}

// One browser per test suite (one start per browser for the whole
// program); each test has a helper of its own.
template <typename Browser>
class BrowserTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { session_ = std::make_unique<BrowserSession>(Browser::kind()); }
  static void TearDownTestSuite() { session_.reset(); }

 protected:
  void SetUp() override { ASSERT_TRUE(session_->ready()) << session_->problem(); }

  BrowserSession& browser() { return *session_; }
  pid_t pid() { return session_->pid(); }
  Json observe() { return wire_.request({{"cmd", "ax"}, {"pid", pid()}, {"max", 2000}}); }
  Json find(const Control& control) { return session_->find(wire_, control.role, control.name); }
  // The browser's window record as "windows" lists it now.
  Json window() {
    Json windows = wire_.request({{"cmd", "windows"}});
    for (const auto& w : windows["windows"])
      if (w["id"] == session_->window()["id"]) return w;
    return nullptr;
  }

  // The form page, opened when it is not the page shown.
  void showForm() {
    if (find(kGreetButton).value("total", 0) > 0) return;
    ASSERT_TRUE(browser().open(wire_, testPageUrl("form.html"), kGreetButton.role, kGreetButton.name).is_object())
        << "the form page did not open";
  }
  // True once a line of the page reads `text` (static texts are found by
  // their value), within a deadline: pages apply changes on their own time.
  bool pageShows(const std::string& text) {
    return waitUntil([&] { return find({"AXStaticText", text}).value("total", 0) > 0; }, 10,
                     std::chrono::milliseconds(100));
  }

  HandrelWire wire_;

 private:
  static inline std::unique_ptr<BrowserSession> session_;
};

using Browsers = ::testing::Types<Firefox, Chromium>;
struct BrowserNames {
  template <typename Browser>
  static std::string GetName(int) {
    return Browser::kind().name;
  }
};
TYPED_TEST_SUITE(BrowserTest, Browsers, BrowserNames);

TYPED_TEST(BrowserTest, LaunchStartsTheBrowserOfTheEntryWithAWindow) {
  BrowserSession& browser = this->browser();
  const Json& launched = browser.launchReply();
  // A start slower than the launch's own bound replies 0; otherwise the pid
  // is the one that owns the window.
  if (launched["pid"] != 0) EXPECT_EQ(launched["pid"], browser.pid()) << launched.dump();
  EXPECT_EQ(browser.application()["bundle_id"], browser.kind().bundleId);
  EXPECT_EQ(browser.window()["pid"], browser.pid());
  Json again = this->wire_.request({{"cmd", "launch"}, {"bundle_id", browser.kind().bundleId}});
  EXPECT_EQ(again["pid"], browser.pid()) << "a running browser is brought forward, not started again";
}

TYPED_TEST(BrowserTest, TypingAnAddressOpensALongPageThatSearchCoversWhole) {
  Json opened = this->browser().open(this->wire_, testPageUrl("links.html"), "AXHeading", "handrel 300 links");
  ASSERT_TRUE(opened.is_object()) << "the page of 300 links did not open";
  Json links = this->wire_.request(
      {{"cmd", "find"}, {"pid", this->pid()}, {"hwnd", this->browser().window()["id"]}, {"roles", {"AXLink"}},
       {"max", 1000}});
  EXPECT_EQ(links["total"], 300) << "also the links scrolled out of view";
}

TYPED_TEST(BrowserTest, ObservationShowsTheFormsControlsInsideTheWindow) {
  this->showForm();
  Json reply = this->observe();
  const Json& elements = reply["elements"];
  EXPECT_EQ(reply["cut"], false);
  Json frame = this->window()["box"];
  for (const Control& control : {kHeading, kNameField, kGreetButton, kSubscribeBox, kDetailsLink}) {
    const Json* record = recordOf(elements, control);
    ASSERT_NE(record, nullptr) << control.role << " " << control.name;
    EXPECT_TRUE(nonEmptyInside((*record)["box"], frame)) << record->dump();
  }
  EXPECT_EQ((*recordOf(elements, kSubscribeBox))["value"], "0");
  bool status = false;
  for (const auto& e : elements)
    status = status || (e["role"] == "AXStaticText" && e["value"].get<std::string>().rfind("Greetings: ", 0) == 0);
  EXPECT_TRUE(status) << "the page's status line";
}

TYPED_TEST(BrowserTest, SearchGivesEachControlTheBoxOfTheObservation) {
  this->showForm();
  Json elements = this->observe()["elements"];
  for (const Control& control : {kNameField, kGreetButton, kSubscribeBox, kDetailsLink}) {
    const Json* observed = recordOf(elements, control);
    ASSERT_NE(observed, nullptr) << control.name;
    Json found = this->find(control);
    ASSERT_EQ(found["total"], 1) << control.name << ": " << found.dump();
    EXPECT_EQ(found["elements"][0]["box"], (*observed)["box"]) << control.name;
    EXPECT_EQ(found["elements"][0]["offscreen"], false) << control.name;
  }
}

// The form operated through the wire, each effect read back from the page:
// a value written, the button pressed, the check box checked and unchecked.
TYPED_TEST(BrowserTest, TheFormIsOperatedAndThePageShowsIt) {
  this->showForm();
  ASSERT_EQ(this->find(kNameField)["total"], 1);
  Json written = this->wire_.request({{"cmd", "set_value"}, {"h", 0}, {"pid", this->pid()}, {"text", "Ada"}});
  EXPECT_EQ(written["ok"], true) << written.dump();
  EXPECT_EQ(written["value"], "Ada") << written.dump();
  EXPECT_TRUE(this->pageShows("Name: Ada"));

  ASSERT_EQ(this->find(kGreetButton)["total"], 1);
  EXPECT_EQ(this->wire_.request({{"cmd", "act"}, {"h", 0}, {"pid", this->pid()}, {"action", "press"}})["ok"], true);
  EXPECT_TRUE(this->pageShows("Greetings: 1"));

  for (const char* action : {"check", "uncheck"}) {
    ASSERT_EQ(this->find(kSubscribeBox)["total"], 1);
    EXPECT_EQ(this->wire_.request({{"cmd", "act"}, {"h", 0}, {"pid", this->pid()}, {"action", action}})["ok"], true)
        << action;
    bool checked = std::string(action) == "check";
    EXPECT_TRUE(this->pageShows(checked ? "Subscribed: yes" : "Subscribed: no")) << action;
    EXPECT_EQ(this->find(kSubscribeBox)["elements"][0]["checked"], checked) << action;
  }
}

// Text outside the keyboard's layout arrives whole, its first character
// too: the browser reads the keymap change before the key that needs it.
TYPED_TEST(BrowserTest, AValueOutsideTheKeyboardLayoutArrivesWhole) {
  this->showForm();
  for (const std::string text : {"한글 이름", "Zoë ✓ 東京"}) {
    ASSERT_EQ(this->find(kNameField)["total"], 1);
    Json written = this->wire_.request({{"cmd", "set_value"}, {"h", 0}, {"pid", this->pid()}, {"text", text}});
    EXPECT_EQ(written["value"], text) << written.dump();
    EXPECT_TRUE(this->pageShows("Name: " + text)) << text;
  }
}

}  // namespace
}  // namespace handrel::testing
