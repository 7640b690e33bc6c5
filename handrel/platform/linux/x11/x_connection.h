#pragma once
// One connection to the X server, owned by one consumer (the request
// thread's services, the main loop, a launch watcher...): the display, an
// atom cache and typed property reads that fail softly.
//
// Reads return an absent value when the window is gone, the property is
// missing or has another type or format; they never end the process (see
// x_errors.h). Each connection logs the protocol errors it meets.

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11/x_errors.h"

namespace handrel::linux_desktop {

class XConnection {
 public:
  // Opens the display named by DISPLAY; absent when there is none or the
  // server cannot be reached. Installs the process's X error handlers first.
  static std::unique_ptr<XConnection> open();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  Display* display() const { return display_; }
  Window root() const { return root_; }
  const XErrorLog& errors() const { return errors_; }

  // The atom with this name, interned once per connection.
  Atom atom(const std::string& name);

  // 32-bit values of a property of the given type (CARDINAL, WINDOW, ATOM).
  std::optional<std::vector<unsigned long>> longs(Window window, Atom property, Atom type);
  std::optional<std::vector<unsigned long>> cardinals(Window window, const char* property);
  std::optional<std::vector<Window>> windows(Window window, const char* property);
  std::optional<std::vector<Atom>> atoms(Window window, const char* property);
  // A UTF8_STRING property.
  std::optional<std::string> utf8Property(Window window, const char* property);
  // A text property in any of the ICCCM encodings (STRING, COMPOUND_TEXT,
  // UTF8_STRING), converted to UTF-8.
  std::optional<std::string> textProperty(Window window, Atom property);

  // The server's current time, read from a property change on a small window
  // of this connection (the time stamp activation requests carry).
  Time serverTime();

 private:
  XConnection(Display* display);
  std::optional<std::string> rawBytes(Window window, Atom property, Atom type);

  Display* display_;
  Window root_;
  XErrorLog errors_;
  std::mutex atomsMutex_;
  std::map<std::string, Atom> atoms_;
  Window timeWindow_ = 0;
};

}  // namespace handrel::linux_desktop
