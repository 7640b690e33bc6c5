#pragma once
// A pointer for tests on GNOME's Wayland session, independent of handrel:
// Mutter's org.gnome.Mutter.RemoteDesktop session (with the screen cast
// its absolute motion needs) on the session bus, held while the object
// lives. Ground truth for where a click lands.

#include <gio/gio.h>

#include <string>

namespace handrel::testing {

class GnomeRemotePointer {
 public:
  // Starts the session; started() says whether it did.
  GnomeRemotePointer();
  ~GnomeRemotePointer();
  GnomeRemotePointer(const GnomeRemotePointer&) = delete;
  GnomeRemotePointer& operator=(const GnomeRemotePointer&) = delete;

  bool started() const { return started_; }
  // Moves to a global point, then presses and releases the left button,
  // with pauses between (a press in the same instant as the move can be
  // lost). False when a call fails.
  bool click(double x, double y);

 private:
  bool call(const std::string& path, const char* interface, const char* method, GVariant* parameters,
            GVariant** reply = nullptr);

  GDBusConnection* bus_ = nullptr;
  std::string session_, stream_;
  bool started_ = false;
};

}  // namespace handrel::testing
