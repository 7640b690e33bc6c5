#pragma once
// A remote desktop session of GNOME's compositor (org.gnome.Mutter.RemoteDesktop
// on the session bus, no portal and no prompt): its virtual keyboard and
// pointer, and the clipboard as a remote desktop sees it. With it, the
// compositor's idle time (org.gnome.Mutter.IdleMonitor).
//
// The session is linked to screen casts of the monitors, one stream each,
// started and never read: absolute pointer motion is given in a stream's
// coordinates, so a point goes to the stream of the monitor that holds it.
// The session lives as long as the bus connection it was made on, a private
// one kept for the object's life. It is made by the first call that needs
// it, and made again when it or the connection was lost (the compositor
// ends sessions when it restarts). While it lives the top bar shows GNOME's
// screen sharing indicator.
//
// Clipboard: the compositor tells the session who owns the clipboard and
// with which types; reading them goes through a pipe the owner writes.
// Offering content makes the session the owner: each application that
// pastes (and the compositor itself, which keeps a copy of text for when an
// owner goes away) asks for one type, and a thread of this object writes the
// content into the pipe the request comes with. Requests are counted in the
// order the bus delivers them, which is the order the compositor sent them
// in among its replies, so a caller can tell the requests a paste key
// brought from those that came with the offer.
//
// Only signals from the compositor's own bus name count (any client may
// send signals to the connection).
//
// Threads: one caller at a time (GnomeEvents's mutex); the bus's worker
// thread records the session's signals (a filter on the connection), and a
// thread of this object answers transfer requests. Every call waits at most
// its timeout.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/atspi/dbus_call.h"
#include "values/geometry.h"

namespace handrel::linux_desktop {

class RemoteDesktopSession {
 public:
  RemoteDesktopSession();
  // Stops the session, closes the connection, ends the transfer thread.
  ~RemoteDesktopSession();
  RemoteDesktopSession(const RemoteDesktopSession&) = delete;
  RemoteDesktopSession& operator=(const RemoteDesktopSession&) = delete;

  enum class Readiness { Running, Started, Unavailable };
  // Makes a session when none runs: Started when one was just made (its
  // virtual devices do not exist until their first event), Running when it
  // already ran, Unavailable when none can be made (no such service, no
  // bus); then no new attempt is made for a second.
  Readiness ensure();

  // Input; each returns false when the session failed (it is then made
  // again by the next ensure()). Key and button codes are evdev codes.
  bool key(uint32_t code, bool down);
  bool pointerTo(Point global);
  bool pointerBy(double dx, double dy);
  bool button(int32_t code, bool down);
  // Wheel steps on axis 0 (vertical, positive down) or 1 (horizontal,
  // positive left: so applications see them on Mutter 43).
  bool wheelSteps(uint32_t axis, int32_t steps);
  // Whether Caps Lock is on; absent when unknown.
  std::optional<bool> capsLock();

  // Who owns the clipboard: its types, empty when nobody does.
  struct ClipboardOwner {
    std::vector<std::string> types;
    bool ours = false;
  };
  ClipboardOwner clipboardOwner();
  // The owner's content of one type, read within `seconds` and up to
  // `limit` bytes; absent when it cannot be (no owner, a timeout, too big).
  std::optional<std::string> readClipboard(const std::string& type, double seconds, size_t limit);
  // Makes the session the clipboard's owner with this content (type →
  // bytes; at least one type). Returns the number of transfer requests
  // received when the compositor had taken the offer; absent when it refused.
  std::optional<uint64_t> offerClipboard(std::map<std::string, std::string> content);
  // Waits until a transfer request after the first `count` came and every
  // one received by then is answered; false when none came within `seconds`.
  bool waitForTransfersAfter(uint64_t count, double seconds);

  // Seconds since the last input of any kind the compositor saw; absent
  // when it does not answer. Needs no session.
  std::optional<double> idleSeconds();

  struct Inbox;

 private:
  // A monitor's stream and the part of the desktop it covers.
  struct Stream {
    std::string path;
    Rect area;
  };

  GDBusConnection* connection();
  bool start();
  void drop();
  bool sessionCall(const char* method, GVariant* parameters);
  const Stream* streamAt(Point global) const;

  Connection connection_;
  std::string sessionPath_;
  std::vector<Stream> streams_;
  double retryAt_ = 0;
  std::shared_ptr<Inbox> inbox_;
  unsigned filter_ = 0;
  std::thread answerer_;
};

}  // namespace handrel::linux_desktop
