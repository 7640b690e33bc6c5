// Accessibility: references compare equal exactly when they name the same
// object, elements report the process that owns them, the windows of the
// application that owns the front window are window elements of that process,
// and hit testing over the system-wide element at the front window's centre
// finds an element of its owner. Reads on an element of no process fail.

#include "backend_factory.h"
#include "platform/accessibility.h"
#include "platform/ax_vocabulary.h"
#include "platform/window_server.h"

namespace handrel::contract {
namespace {

namespace ax = platform::ax;
using platform::AxError;
using platform::ElementList;
using platform::ElementRef;

// Close to the top of the 32-bit range, 15 below its maximum; the last test relies on no process
// having this pid.
constexpr int32_t kUnusedPid = 0x7ffffff0;

class AccessibilityContract : public ContractTest {
 protected:
  // The first window of the window list with an area: in front of all others.
  Json frontWindow() {
    // A failed call, a list that is not an array and a list without a suitable window all give a
    // null value, which the callers detect with is_object.
    auto list = platform().windowServer.windowInfoList(
        platform::window_list_option::OnScreenOnly | platform::window_list_option::ExcludeDesktopElements, 0);
    if (!list || !list->is_array()) return Json();
    for (const Json& window : *list) {
      // Windows may lack an owner or carry an ill-typed one. Skipping them here is what lets
      // frontPid convert the value without checking it again.
      if (!window.is_object() || !window.value("kCGWindowOwnerPID", Json()).is_number_integer()) continue;
      // Missing bounds become an empty dictionary, whose width and height read as 0, so the window
      // is passed over.
      const Json bounds = window.value("kCGWindowBounds", Json::object());
      if (bounds.is_object() && bounds.value("Width", 0.0) > 0 && bounds.value("Height", 0.0) > 0) return window;
    }
    return Json();
  }
  int32_t frontPid() {
    const Json window = frontWindow();
    // Here 0 stands for no window found; the first test asserts against it before using the pid.
    return window.is_object() ? window["kCGWindowOwnerPID"].get<int32_t>() : 0;
  }
  ElementList windowsOf(int32_t pid) {
    auto& access = platform().accessibility;
    auto windows = access.copyAttribute(access.applicationElement(pid), ax::attribute::Windows);
    // A failed read and a value of another type both come back as an empty list, so tests assert
    // that the list is not empty before relying on it.
    if (!windows.ok()) return {};
    auto* list = std::get_if<ElementList>(&windows.value);
    return list ? *list : ElementList{};
  }
  std::string roleOf(const ElementRef& element) {
    auto role = platform().accessibility.copyAttribute(element, ax::attribute::Role);
    auto* text = role.ok() ? std::get_if<std::string>(&role.value) : nullptr;
    // An unreadable role becomes an empty string, which makes the role comparisons fail instead of
    // throwing.
    return text ? *text : "";
  }
};

TEST_P(AccessibilityContract, TheFrontWindowsOwnerHasWindowElementsOfItsProcess) {
  auto& access = platform().accessibility;
  ASSERT_TRUE(access.isProcessTrusted());
  const int32_t pid = frontPid();
  ASSERT_NE(pid, 0);
  const ElementRef app = access.applicationElement(pid);
  EXPECT_EQ(roleOf(app), ax::role::Application);
  auto appPid = access.pid(app);
  ASSERT_TRUE(appPid.ok());
  EXPECT_EQ(appPid.value, pid);

  const ElementList windows = windowsOf(pid);
  ASSERT_FALSE(windows.empty());
  // An empty list would pass this loop without checking anything, hence the assertion before it.
  for (const ElementRef& window : windows) {
    EXPECT_EQ(roleOf(window), ax::role::Window);
    auto owner = access.pid(window);
    ASSERT_TRUE(owner.ok());
    EXPECT_EQ(owner.value, pid);
  }
}

TEST_P(AccessibilityContract, ReferencesAreEqualExactlyWhenTheyNameTheSameObject) {
  auto& access = platform().accessibility;
  const int32_t pid = frontPid();
  // Two separate reads, so equality has to hold between references obtained independently and not
  // just for copies of one.
  const ElementList first = windowsOf(pid), second = windowsOf(pid);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  // Both reads must give the windows in the same order. With two windows, the pairs 0 0 and 1 1
  // must be equal, and 0 1 and 1 0 must differ.
  for (size_t a = 0; a < first.size(); ++a)
    for (size_t b = 0; b < second.size(); ++b) EXPECT_EQ(access.equal(first[a], second[b]), a == b) << a << " " << b;
  EXPECT_TRUE(access.equal(access.applicationElement(pid), access.applicationElement(pid)));
  // An application and its window belong to the same process but are different objects, so sharing
  // a pid must not make them equal.
  EXPECT_FALSE(access.equal(access.applicationElement(pid), first.front()));
}

TEST_P(AccessibilityContract, HitTestingFindsAnElementOfTheFrontWindowsOwner) {
  auto& access = platform().accessibility;
  const Json window = frontWindow();
  ASSERT_TRUE(window.is_object()) << "no window with an area";
  const Json& bounds = window["kCGWindowBounds"];
  // The centre in top-left coordinates: X = 100 and Width = 400 give 300.
  const float x = bounds.value("X", 0.0f) + bounds.value("Width", 0.0f) / 2;
  const float y = bounds.value("Y", 0.0f) + bounds.value("Height", 0.0f) / 2;
  auto hit = access.elementAtPosition(access.systemWideElement(), x, y);
  ASSERT_TRUE(hit.ok());
  auto owner = access.pid(hit.value);
  ASSERT_TRUE(owner.ok());
  // The window list is read again here, so the front window must keep its owner for the length of
  // the test.
  EXPECT_EQ(owner.value, frontPid());
}

TEST_P(AccessibilityContract, ReadsOnAnElementOfNoProcessFail) {
  auto& access = platform().accessibility;
  const ElementRef nobody = access.applicationElement(kUnusedPid);
  ASSERT_TRUE(nobody);  // a reference is always returned
  // Creating the reference succeeds even without a process; the error has to appear once the
  // element is used. Any error will do, as the contract does not fix which one.
  EXPECT_NE(access.copyAttribute(nobody, ax::attribute::Role).error, AxError::Success);
  EXPECT_NE(access.copyAttribute(nobody, ax::attribute::Windows).error, AxError::Success);
  EXPECT_NE(access.performAction(nobody, ax::action::Press), AxError::Success);
}

HANDREL_CONTRACT_SUITE(AccessibilityContract);

}  // namespace
}  // namespace handrel::contract
