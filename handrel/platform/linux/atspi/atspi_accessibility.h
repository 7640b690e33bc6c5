#pragma once
// The accessibility service of the Linux desktop: AT-SPI objects over D-Bus,
// presented in the service's vocabulary ("AXRole", "AXButton", "AXPress").
//
// Elements are AT-SPI objects (bus name and path); the role table is in
// atspi_roles. Attributes:
//   AXRole, AXSubrole      the role table (states and parent for a few rows)
//   AXTitle, AXDescription the Name and Description properties
//   AXIdentifier           the AccessibleId property
//   AXRoleDescription      GetLocalizedRoleName
//   AXPlaceholderValue     the object attribute "placeholder-text" (entries)
//   AXValue                check state (1, 0, 2 for mixed) of check boxes,
//                          radios and toggles; else the Value interface's
//                          current value; else the Text interface's contents
//   AXEnabled, AXFocused, AXSelected   states
//   AXPosition, AXSize     Component.GetExtents in screen coordinates; on a
//                          desktop whose toolkits give them relative to
//                          their window's surface (Wayland: the
//                          surfaceOrigin hook is set), moved by the origin
//                          of the surface of the object's top-level window
//   AXChildren, AXParent   the tree (an application's root reads as the
//                          application element)
//   AXTitleUIElement       the first LABELLED_BY relation target
//   AXDefaultButton        the first descendant in state IS_DEFAULT
//   AXMenuItemMarkChar     "✓" for a checked check or radio menu item
//   AXVisibleCharacterRange  Text offsets at the frame's corners, in UTF-16
//   application: AXWindows (top-level windows shown or minimized),
//   AXFocusedWindow and AXMainWindow (the active one), AXFocusedUIElement
//   (the focused descendant, via Collection, or a walk of the objects shown
//   where the toolkit has no Collection), AXFrontmost (written true through
//   the window manager's activation of the process); no AXMenuBar (a
//   menu bar is a widget inside its window and is reached through it).
//   system-wide: AXFocusedApplication (the active window's process),
//   AXFocusedUIElement.
// Writes: AXValue (EditableText.SetTextContents, or the Value interface for
// numbers; an editable text field whose toolkit does not apply
// SetTextContents, or offers no EditableText, as web browsers' fields, is
// focused and typed into through the typeIntoFocused hook), AXFocused
// (Component.GrabFocus), AXSelected (the parent's Selection). Writes wait a
// bounded time for an asynchronous toolkit to show them (settle.h).
// Window actions through the window manager: AT-SPI cannot raise, move or
// resize a window, so "AXRaise" and writes of AXPosition and AXSize on a
// window element (a frame, dialog or window matched to its X window by the
// window matcher) go to the window manager through the hooks given at
// construction; they succeed when the request was sent, and the window
// manager applies it on its own time. Every other action and write is an
// AT-SPI call to the application.
//
// Every call goes to the application over its peer-to-peer connection (or
// the accessibility bus) with a per-call timeout: the element's messaging
// timeout. Calls may come from any thread, one at a time; the replies of
// pipelined calls are taken off GDBus's worker thread by a filter and
// handed to the waiting caller, or stored there by the caller's handlers
// while it waits (dbus_call.h): no main context is involved.
//
// Bulk reads: between beginRead and endRead, reads of the root's
// application's objects are answered from one bulk read (its cache's item
// list, Collection's match rules for the objects the cache leaves out, and
// what the walk reads of each object fetched in pipelined rounds:
// bulk_read.h); a read the bulk read cannot answer goes to the object.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/accessibility.h"
#include "values/geometry.h"
#include "platform/linux/atspi/accessibility_bus.h"
#include "platform/linux/atspi/atspi_object.h"
#include "platform/linux/atspi/bulk_read.h"

namespace handrel::linux_desktop {

// What the service needs from the X side of the desktop. Each may be empty.
struct WindowManagerHooks {
  // The process of the active window (0 when none).
  std::function<int32_t()> activePid;
  // The topmost managed window at a point: its process and frame.
  struct WindowHit {
    int32_t pid = 0;
    Rect frame;
  };
  std::function<std::optional<WindowHit>(Point)> windowAt;
  // Asks for a window to be raised (activated); true when asked.
  std::function<bool(uint32_t window)> raiseWindow;
  // Replaces the text of the process's focused field by synthesized keys
  // (select all, then the text); true when the keys were posted.
  std::function<bool(int32_t pid, const std::string& text)> typeIntoFocused;
  // Asks for the process's window to be activated and waits a short while
  // for it; true when the process's window became the active one.
  std::function<bool(int32_t pid)> activateProcess;
  // Asks for the window's frame (as the window list reports it) to be moved
  // to a top-left point and/or given a size; true when asked.
  std::function<bool(uint32_t window, std::optional<Point> position, std::optional<Size> size)> moveWindow;
  // The global position of the top-left corner of the surface of the
  // process's top-level window with this title whose surface has this size
  // (its accessible frame's size); absent when there is no such window.
  // Empty on a desktop whose toolkits report global extents (X11). Set, it
  // moves every extent read (and every point hit-tested) by the surface
  // origin of the object's top-level window: a top-level whose own extents
  // do not start at (0, 0) is taken as already global (X11 toolkits under
  // Xwayland), and an object whose window cannot be placed has no position.
  std::function<std::optional<Point>(int32_t pid, const std::string& windowTitle, Size surfaceSize)> surfaceOrigin;
};

class AtspiAccessibility : public platform::Accessibility {
 public:
  // windowMatcher: the window-server number of the window of a process whose
  // frame is (within 2 px) the given one, else of its only window with the
  // given title (when not empty); 0 when none.
  using WindowMatcher = std::function<uint32_t(int32_t pid, Rect frame, const std::string& title)>;
  explicit AtspiAccessibility(WindowMatcher windowMatcher,
                              WindowManagerHooks hooks = {});
  ~AtspiAccessibility() override;

  bool isProcessTrusted() override;
  platform::ElementRef applicationElement(int32_t pid) override;
  platform::ElementRef systemWideElement() override;
  platform::AxResult<platform::AttrValue> copyAttribute(const platform::ElementRef& element,
                                                        const std::string& name) override;
  platform::AxError setAttribute(const platform::ElementRef& element, const std::string& name,
                                 const platform::AttrValue& value) override;
  platform::AxResult<bool> isAttributeSettable(const platform::ElementRef& element, const std::string& name) override;
  platform::AxError performAction(const platform::ElementRef& element, const std::string& action) override;
  platform::AxResult<platform::StringList> actionNames(const platform::ElementRef& element) override;
  platform::AxResult<platform::ElementRef> elementAtPosition(const platform::ElementRef& root, float x,
                                                             float y) override;
  platform::AxResult<int32_t> pid(const platform::ElementRef& element) override;
  platform::AxResult<uint32_t> windowNumber(const platform::ElementRef& element) override;
  platform::AxError setMessagingTimeout(const platform::ElementRef& element, float seconds) override;
  bool equal(const platform::ElementRef& a, const platform::ElementRef& b) override;
  void beginRead(const platform::ElementRef& root, platform::ReadPattern pattern) override;
  void endRead() override;

 private:
  // The bulk read of the walk in progress.
  struct Walk {
    std::string bus;           // the application walked
    bool withContent = false;  // an observation: frames and values are read in bulk too
    std::unique_ptr<BulkRead> bulk;
    bool loaded = false;
    // The surface offsets of the top-level windows met, by path.
    std::unordered_map<std::string, std::optional<Point>> offsets;
  };

  int timeoutOf(const AtspiElement& element) const;
  platform::ElementRef objectElement(const ObjectRef& object, int timeoutMs);
  platform::ElementRef appElementOfBus(const std::string& bus, int timeoutMs);
  BulkRead* bulkFor(const std::string& bus, const Route& route, int timeoutMs);

  platform::AxResult<platform::AttrValue> systemAttribute(const std::string& name, int timeoutMs);
  platform::AxResult<platform::AttrValue> applicationAttribute(const AtspiElement& app, const std::string& name,
                                                               int timeoutMs);
  platform::AxResult<platform::AttrValue> objectAttribute(const AtspiElement& element, const std::string& name,
                                                          int timeoutMs);
  std::optional<platform::AxResult<platform::AttrValue>> fromBulk(const AtspiElement& element,
                                                                  const std::string& name, int timeoutMs);
  platform::AxResult<platform::ElementList> windowsOf(const AtspiElement& app, bool activeOnly, int timeoutMs);
  platform::AxResult<platform::ElementRef> focusedIn(const ObjectRef& root, int timeoutMs);
  // The first descendant of `root` in tree order in the AT-SPI state
  // `wanted`: NoValue when there is none, the call's error when the tree
  // cannot be read.
  platform::AxResult<ObjectRef> firstDescendantIn(const Route& route, const ObjectRef& root, uint32_t wanted,
                                                  int timeoutMs);
  platform::AxResult<uint32_t> windowOf(const AtspiElement& element, int timeoutMs);
  // Whether a text field can be written by focusing it and typing.
  bool typable(const Facts& facts) const;
  // Writes a text field's value: SetTextContents, else (or when the toolkit
  // ignores it) focus and typing.
  platform::AxError writeText(const Route& route, const AtspiElement& element, const Facts& facts,
                              const std::string& text, int timeoutMs);
  // `p` in global coordinates; `offset` is where the surface of `top`
  // lies (surfaceOffset).
  platform::AxResult<platform::ElementRef> deepestAt(const ObjectRef& top, Point p, Point offset, int timeoutMs);

  // Global coordinates (surface_offsets.cpp). The top-level window object
  // an object lies in (a child of its application's root); absent for the
  // root itself or when the chain of parents cannot be read.
  std::optional<ObjectRef> toplevelOf(const Route& route, const ObjectRef& object, int timeoutMs);
  // What to add to the extents read under top-level `top` whose own name
  // and extents are given: (0, 0) without the surfaceOrigin hook or when
  // its extents are already global; absent when its window cannot be
  // placed.
  std::optional<Point> surfaceOffset(int32_t pid, const std::string& name, Rect extents);
  // The same, reading the top-level's name and extents.
  std::optional<Point> surfaceOffset(const Route& route, const ObjectRef& top, int timeoutMs);
  // The offset for an object, its top-level found first.
  std::optional<Point> offsetOfObject(const Route& route, const ObjectRef& object, int timeoutMs);
  // A position read under top-level `top` of the walk in progress, moved to
  // global coordinates (walkMutex_ held).
  platform::AxResult<platform::AttrValue> globalInWalk(const Route& route, const ObjectRef& object,
                                                       const std::string& toplevel,
                                                       platform::AxResult<platform::AttrValue> position,
                                                       int timeoutMs);

  WindowMatcher windowMatcher_;
  WindowManagerHooks hooks_;
  AccessibilityBus bus_;
  std::atomic<int> systemTimeoutMs_{0};
  std::mutex walkMutex_;
  std::unique_ptr<Walk> walk_;
  // The top-level window of each object looked up (bus, then path), kept
  // until it grows past a bound.
  std::mutex toplevelMutex_;
  std::unordered_map<std::string, std::string> toplevels_;
};

}  // namespace handrel::linux_desktop
