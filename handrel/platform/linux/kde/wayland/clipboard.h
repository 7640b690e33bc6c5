#pragma once
// The seat's clipboard and primary selection through the clipboard manager
// protocol (zwlr_data_control_manager_v1, which KWin offers to every client;
// the primary selection from its version 2): what they hold is read in
// every mime type they offer, and content of this process's own is offered
// in their place, served by this process until another client replaces it.
//
// Threads: the offers and the requests to send data arrive on the session's
// dispatch thread; the data is written by a thread of this object's own (a
// slow reader never holds up the session). Every other call may come from
// any thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/kde/wayland/wayland_session.h"

struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;

namespace handrel::linux_desktop {

// Data in the mime types it is offered in, in offering order.
struct SelectionContent {
  std::vector<std::pair<std::string, std::string>> data;  // mime type → bytes
};

// What the clipboard and the primary selection held; absent: empty.
struct SavedSelections {
  std::optional<SelectionContent> clipboard;
  std::optional<SelectionContent> primary;
};

// The mime types a text is offered in (what GTK, Qt and Xwayland's
// applications ask for), with KDE's hint that keeps it out of the
// clipboard history (x-kde-passwordManagerHint: secret).
SelectionContent textContent(const std::string& utf8);

class Clipboard {
 public:
  explicit Clipboard(WaylandSession& session);
  ~Clipboard();
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  // Whether the compositor offers the clipboard manager (and the primary
  // selection).
  bool available() const { return device_ != nullptr; }
  bool primaryAvailable() const { return available() && version_ >= 2; }

  // Reads what both selections hold now, in every mime type (but the X11
  // protocol targets), each at most kMaxSavedBytes; types that do not come
  // whole within `seconds` in all are left out.
  SavedSelections save(double seconds);

  // What an offer of this process's own became: how many times its data
  // was written out to a reader, and whether another client replaced it.
  struct OfferState {
    std::mutex mutex;
    std::condition_variable changed;
    int sent = 0;
    bool replaced = false;
  };
  // Makes `content` the clipboard, and the primary selection as well when
  // `alsoPrimary` (and available). Null when there is no clipboard manager.
  std::shared_ptr<OfferState> offer(const SelectionContent& content, bool alsoPrimary);
  // Waits until the offer's data was written out once more than `sentBefore`
  // times; false when the time passes or the offer was replaced first.
  bool waitSent(OfferState& state, int sentBefore, double seconds);
  // Puts back what save read: each selection gets its saved content again,
  // or is emptied when it was empty.
  void restore(const SavedSelections& saved);

  static constexpr size_t kMaxSavedBytes = 16 << 20;

  // What the listeners call, on the dispatch thread.
  struct Offer;
  struct Source;
  void offered(zwlr_data_control_offer_v1* offer);
  void selected(zwlr_data_control_offer_v1* offer, bool primary);
  void finished();
  void sendRequested(Source* source, const std::string& mime, int fd);
  void cancelled(Source* source);

 private:
  // A write to a reader, done by the writer thread.
  struct Write {
    int fd = -1;
    std::shared_ptr<const SelectionContent> content;
    std::string mime;
    std::shared_ptr<OfferState> state;
  };
  void makeSource(const std::shared_ptr<const SelectionContent>& content, const std::shared_ptr<OfferState>& state,
                  bool primary);
  void setSelection(Source* source, bool primary);
  void writeAll();

  WaylandSession& session_;
  // The dispatch thread's:
  zwlr_data_control_manager_v1* manager_ = nullptr;
  zwlr_data_control_device_v1* device_ = nullptr;
  uint32_t version_ = 0;
  std::vector<std::unique_ptr<Offer>> offers_;  // offered, not yet replaced
  Offer* clipboard_ = nullptr;
  Offer* primary_ = nullptr;
  std::vector<std::unique_ptr<Source>> sources_;

  std::mutex writeMutex_;
  std::condition_variable writeWake_;
  std::deque<Write> writes_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace handrel::linux_desktop
