/*
 * Wraps one X display with cached atoms and typed property reads. The public readers turn a
 * property name into an atom, then pass through readProperty, which checks the type, and a format
 * check before the data is copied out. The atom cache has its own lock. The display outlives the
 * helper window that serverTime creates on first use.
 */
#include "platform/linux/x11/x_connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace handrel::linux_desktop {
namespace {

// Longest property read, in 32-bit units (a client list of 64k windows).
constexpr long kMaxPropertyLongs = 1 << 16;

// A property read by XGetWindowProperty, freed on scope exit.
struct PropertyData {
  // The initial values describe a missing property. The destructor also frees data when a caller
  // rejects the type or format.
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  ~PropertyData() {
    if (data) XFree(data);
  }
};

// On a type mismatch Xlib still returns Success and reports the actual type without data, so the
// status alone is not enough. A missing property reports type None.
bool readProperty(Display* display, Window window, Atom property, Atom type, PropertyData& out) {
  unsigned long bytesAfter = 0;
  int status = XGetWindowProperty(display, window, property, 0, kMaxPropertyLongs, False, type, &out.type,
                                  &out.format, &out.count, &bytesAfter, &out.data);
  return status == Success && out.type != None && (type == AnyPropertyType || out.type == type);
}

}  // namespace

// The handlers go in first because XInitThreads has to run before other Xlib calls.
std::unique_ptr<XConnection> XConnection::open() {
  installXErrorHandlers();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(Display* display)
    : display_(display), root_(DefaultRootWindow(display)), errors_(display) {}

// errors_ is destroyed after this body, so an error that arrives while the display closes still
// finds its log entry.
XConnection::~XConnection() {
  if (timeWindow_) XDestroyWindow(display_, timeWindow_);
  XCloseDisplay(display_);
}

// The lock is held across the server request, so two threads asking for a new name do not both
// intern it. Passing False creates the atom if the server lacks it.
Atom XConnection::atom(const std::string& name) {
  std::lock_guard lock(atomsMutex_);
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  Atom value = XInternAtom(display_, name.c_str(), False);
  atoms_.emplace(name, value);
  return value;
}

std::optional<std::vector<unsigned long>> XConnection::longs(Window window, Atom property, Atom type) {
  PropertyData p;
  if (!readProperty(display_, window, property, type, p) || p.format != 32) return std::nullopt;
  // Xlib hands 32-bit properties over as longs.
  auto* values = reinterpret_cast<unsigned long*>(p.data);
  // The count is in items, not bytes: three windows give count 3, even where a long takes 8 bytes.
  // A property that exists with no items gives an empty vector, not an absent value.
  return std::vector<unsigned long>(values, values + p.count);
}

std::optional<std::vector<unsigned long>> XConnection::cardinals(Window window, const char* property) {
  return longs(window, atom(property), XA_CARDINAL);
}

std::optional<std::vector<Window>> XConnection::windows(Window window, const char* property) {
  auto values = longs(window, atom(property), XA_WINDOW);
  if (!values) return std::nullopt;
  return std::vector<Window>(values->begin(), values->end());
}

std::optional<std::vector<Atom>> XConnection::atoms(Window window, const char* property) {
  auto values = longs(window, atom(property), XA_ATOM);
  if (!values) return std::nullopt;
  return std::vector<Atom>(values->begin(), values->end());
}

std::optional<std::string> XConnection::rawBytes(Window window, Atom property, Atom type) {
  PropertyData p;
  if (!readProperty(display_, window, property, type, p) || p.format != 8) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p.data), p.count);
}

std::optional<std::string> XConnection::utf8Property(Window window, const char* property) {
  return rawBytes(window, atom(property), atom("UTF8_STRING"));
}

std::optional<std::string> XConnection::textProperty(Window window, Atom property) {
  XTextProperty text{};
  if (!XGetTextProperty(display_, window, &text, property) || !text.value) return std::nullopt;
  std::optional<std::string> result;
  char** list = nullptr;
  int count = 0;
  // A positive result counts characters that could not be converted, and the text is still used;
  // only negative values are errors. Several strings are joined without a separator, so "a" and
  // "b" become "ab".
  if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
    std::string joined;
    for (int k = 0; k < count; ++k) joined += list[k];
    result = std::move(joined);
    XFreeStringList(list);
  }
  XFree(text.value);
  return result;
}

Time XConnection::serverTime() {
  if (!timeWindow_) {
    XSetWindowAttributes attributes{};
    // The event mask must be set before the first property change, or the wait below would never
    // see its event.
    attributes.event_mask = PropertyChangeMask;
    timeWindow_ = XCreateWindow(display_, root_, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                                &attributes);
  }
  Atom stamp = atom("_HANDREL_TIME_STAMP");
  // Appending zero items leaves the property as it is but still makes the server send a
  // PropertyNotify with its time.
  XChangeProperty(display_, timeWindow_, stamp, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
  XEvent event;
  // Blocks until the event arrives, and removes it from the queue so that the next call reads its
  // own stamp.
  XWindowEvent(display_, timeWindow_, PropertyChangeMask, &event);
  return event.xproperty.time;
}

}  // namespace handrel::linux_desktop
