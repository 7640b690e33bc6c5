/*
 * Wayland events keep offers_ up to date with what other clients offer, and clipboard_ and
 * primary_ point into that list. save copies the selected offers' data through pipes, and offer
 * and restore publish this process's own content as sources. When a client wants that content,
 * sendRequested queues a Write, and the writer thread in writeAll sends the bytes and counts the
 * success in OfferState, where waitSent is waiting. Protocol objects are touched inside
 * session_.call or in listener callbacks, while the write queue has its own mutex.
 */
#include "platform/linux/kde/wayland/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/linux/input/idle_listener.h"  // monotonicSeconds
#include "platform/linux/kde/protocols/wlr-data-control-unstable-v1-client-protocol.h"

namespace handrel::linux_desktop {

struct Clipboard::Offer {
  zwlr_data_control_offer_v1* proxy = nullptr;
  std::vector<std::string> mimes;
  // Tells an offer that has been replaced from one just announced and still waiting for its
  // selection event; selected destroys only the first kind.
  bool wasSelected = false;
};

struct Clipboard::Source {
  Clipboard* owner = nullptr;
  zwlr_data_control_source_v1* proxy = nullptr;
  std::shared_ptr<const SelectionContent> content;
  // The clipboard and primary sources made by one offer() call share this state, so sent counts
  // readers of either.
  std::shared_ptr<OfferState> state;
  bool primary = false;
};

namespace {

constexpr double kWriteSeconds = 5;  // a reader that takes longer to read is cut off

// X11 selection targets that are protocol, not data (Xwayland's offers may
// list them).
bool protocolTarget(const std::string& mime) {
  static const std::set<std::string> targets = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR"};
  return targets.count(mime) > 0;
}

void onOfferMime(void* data, zwlr_data_control_offer_v1*, const char* mime) {
  static_cast<Clipboard::Offer*>(data)->mimes.emplace_back(mime);
}
const zwlr_data_control_offer_v1_listener kOfferListener = {onOfferMime};

// The entries are matched to events by position: a new offer, the clipboard selection, the
// device's end, the primary selection. Reordering them would send events to the wrong handler.
const zwlr_data_control_device_v1_listener kDeviceListener = {
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      static_cast<Clipboard*>(data)->offered(offer);
    },
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      static_cast<Clipboard*>(data)->selected(offer, false);
    },
    [](void* data, zwlr_data_control_device_v1*) { static_cast<Clipboard*>(data)->finished(); },
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      static_cast<Clipboard*>(data)->selected(offer, true);
    }};

const zwlr_data_control_source_v1_listener kSourceListener = {
    [](void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd) {
      auto* source = static_cast<Clipboard::Source*>(data);
      source->owner->sendRequested(source, mime, fd);
    },
    [](void* data, zwlr_data_control_source_v1*) {
      auto* source = static_cast<Clipboard::Source*>(data);
      source->owner->cancelled(source);
    }};

// Writes everything to a descriptor within the deadline; false when the
// reader went away or took too long.
bool writeWhole(int fd, const std::string& bytes, double deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    const double left = deadline - monotonicSeconds();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    // The added millisecond keeps a short remainder from becoming a zero timeout: 0.0004 s left
    // gives 1 ms, not a busy loop. A timeout or an interrupted poll goes back to the deadline test
    // above.
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // A reader that closed its end shows up here as a failed write, because writeAll blocks
    // SIGPIPE in this thread.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// All four text types carry the same bytes, so a reader gets the same text whichever one it picks.
SelectionContent textContent(const std::string& utf8) {
  SelectionContent content;
  for (const char* mime : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"})
    content.data.emplace_back(mime, utf8);
  content.data.emplace_back("x-kde-passwordManagerHint", "secret");
  return content;
}

Clipboard::Clipboard(WaylandSession& session) : session_(session) {
  session_.call([&] {
    manager_ = static_cast<zwlr_data_control_manager_v1*>(
        session_.bind(zwlr_data_control_manager_v1_interface, 2, &version_));
    // Without a manager or a seat device_ stays null. available() is then false, offer returns
    // null and restore does nothing.
    if (!manager_ || !session_.seat()) return;
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, session_.seat());
    zwlr_data_control_device_v1_add_listener(device_, &kDeviceListener, this);
  });
  // The selections' first offers.
  session_.sync(2);
  // Started last, when the members it uses are all constructed.
  writer_ = std::thread([this] { writeAll(); });
}

Clipboard::~Clipboard() {
  {
    std::lock_guard lock(writeMutex_);
    // Set under the mutex so that the writer cannot miss it between testing its condition and
    // going to sleep.
    stopping_ = true;
  }
  writeWake_.notify_all();
  // A write already under way is finished first, so this can wait for about kWriteSeconds when a
  // reader is slow.
  writer_.join();
  session_.call([&] {
    for (auto& source : sources_) zwlr_data_control_source_v1_destroy(source->proxy);
    sources_.clear();
    for (auto& offer : offers_) zwlr_data_control_offer_v1_destroy(offer->proxy);
    offers_.clear();
    if (device_) zwlr_data_control_device_v1_destroy(device_);
    if (manager_) zwlr_data_control_manager_v1_destroy(manager_);
  });
  session_.flush();
}

void Clipboard::offered(zwlr_data_control_offer_v1* proxy) {
  auto offer = std::make_unique<Offer>();
  offer->proxy = proxy;
  // The mime type events follow the announcement directly, so the listener must be attached in
  // this handler or they would be lost. It keeps a raw pointer to the Offer, which stays valid
  // when offers_ grows because each Offer has its own allocation.
  zwlr_data_control_offer_v1_add_listener(proxy, &kOfferListener, offer.get());
  offers_.push_back(std::move(offer));
}

void Clipboard::selected(zwlr_data_control_offer_v1* proxy, bool primary) {
  Offer* chosen = nullptr;
  // A null proxy means the selection is now empty: it matches no offer, so chosen stays null.
  for (auto& offer : offers_)
    if (offer->proxy == proxy) chosen = offer.get();
  if (chosen) chosen->wasSelected = true;
  (primary ? primary_ : clipboard_) = chosen;
  // Offers that were selected once and are neither selection now are done.
  for (auto it = offers_.begin(); it != offers_.end();) {
    Offer* offer = it->get();
    // If A held the clipboard and B takes over, A is destroyed here unless it is still the primary
    // selection. An offer C that has been announced but not yet selected survives, since its
    // wasSelected is false.
    if (offer->wasSelected && offer != clipboard_ && offer != primary_) {
      zwlr_data_control_offer_v1_destroy(offer->proxy);
      it = offers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Clipboard::finished() {
  for (auto& offer : offers_) zwlr_data_control_offer_v1_destroy(offer->proxy);
  offers_.clear();
  // Both pointed into offers_, which has just been cleared. With device_ null as well, later calls
  // to offer and restore find no device and leave the selections alone.
  clipboard_ = primary_ = nullptr;
  if (device_) zwlr_data_control_device_v1_destroy(device_);
  device_ = nullptr;
}

SavedSelections Clipboard::save(double seconds) {
  const double deadline = monotonicSeconds() + seconds;
  SavedSelections saved;
  // The transfers start together (each selection's owner writes them in
  // its own time) and are read together below.
  struct Transfer {
    bool primary = false;
    std::string mime;
    int fd = -1;
    std::string bytes;
    bool whole = false;
  };
  std::vector<Transfer> transfers;
  // Only the requests are made inside the call; the waiting and reading below happen on the
  // caller's thread, so a slow owner does not hold up event handling.
  session_.call([&] {
    for (bool primary : {false, true}) {
      Offer* offer = primary ? primary_ : clipboard_;
      if (!offer) continue;
      for (const std::string& mime : offer->mimes) {
        if (protocolTarget(mime)) continue;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) continue;
        zwlr_data_control_offer_v1_receive(offer->proxy, mime.c_str(), ends[1]);
        // Must be closed here: while this process keeps a write end open, the read end never
        // reports end of data and no transfer would count as whole.
        close(ends[1]);  // the request holds its own copy
        transfers.push_back(Transfer{primary, mime, ends[0], "", false});
      }
    }
  });
  // Requests are buffered on the client side, and the owners can start writing only once these are
  // sent.
  session_.flush();
  size_t open = transfers.size();
  while (open > 0) {
    const double left = deadline - monotonicSeconds();
    if (left <= 0) break;
    std::vector<pollfd> fds;
    std::vector<Transfer*> reading;
    // The poll list is rebuilt on each round from the transfers still open. Pointers into
    // transfers are fine here, as the vector no longer grows.
    for (auto& t : transfers) {
      if (t.fd < 0) continue;
      fds.push_back(pollfd{t.fd, POLLIN, 0});
      reading.push_back(&t);
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(left * 1000) + 1) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      // Any event counts, not just POLLIN: a writer that closes its end may raise only POLLHUP,
      // and the read then returns 0.
      if (!fds[i].revents) continue;
      Transfer& t = *reading[i];
      char buffer[65536];
      const ssize_t n = ::read(t.fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // The limit is 16 << 20, or 16777216 bytes. A type of exactly that size is kept; one byte
      // more and the whole type is dropped, never cut short.
      if (n > 0 && t.bytes.size() + static_cast<size_t>(n) <= kMaxSavedBytes) {
        t.bytes.append(buffer, static_cast<size_t>(n));
        continue;
      }
      t.whole = n == 0;  // end of data; an error or an oversized type is dropped
      close(t.fd);
      t.fd = -1;
      --open;
    }
  }
  for (auto& t : transfers) {
    // Transfers still open when the deadline passed are closed here. Their whole flag is still
    // false, so their partial bytes are left out.
    if (t.fd >= 0) close(t.fd);
    if (!t.whole) continue;
    auto& content = t.primary ? saved.primary : saved.clipboard;
    // Created at the first type that came whole, so the optional stays absent when there was none.
    if (!content) content.emplace();
    content->data.emplace_back(t.mime, std::move(t.bytes));
  }
  // A selection none of whose types came reads as empty: restoring it
  // empties the selection.
  return saved;
}

// Must run inside session_.call with device_ set. Each call makes a new source, because the
// protocol allows a source to be used for one selection only.
void Clipboard::makeSource(const std::shared_ptr<const SelectionContent>& content,
                           const std::shared_ptr<OfferState>& state, bool primary) {
  auto source = std::make_unique<Source>();
  source->owner = this;
  source->content = content;
  source->state = state;
  source->primary = primary;
  source->proxy = zwlr_data_control_manager_v1_create_data_source(manager_);
  zwlr_data_control_source_v1_add_listener(source->proxy, &kSourceListener, source.get());
  // Every type has to be offered before the source is set as a selection; the protocol treats a
  // later offer as an error.
  for (const auto& [mime, bytes] : content->data) zwlr_data_control_source_v1_offer(source->proxy, mime.c_str());
  setSelection(source.get(), primary);
  // Moving the unique_ptr leaves the Source at the same address, so the pointer given to the
  // listener stays valid.
  sources_.push_back(std::move(source));
}

void Clipboard::setSelection(Source* source, bool primary) {
  zwlr_data_control_source_v1* proxy = source ? source->proxy : nullptr;
  if (primary) zwlr_data_control_device_v1_set_primary_selection(device_, proxy);
  else zwlr_data_control_device_v1_set_selection(device_, proxy);
}

std::shared_ptr<Clipboard::OfferState> Clipboard::offer(const SelectionContent& content, bool alsoPrimary) {
  auto state = std::make_shared<OfferState>();
  // One shared copy of the content serves both sources and any queued writes, so the caller's
  // object may go away after this call.
  auto shared = std::make_shared<const SelectionContent>(content);
  bool made = false;
  session_.call([&] {
    if (!device_) return;
    makeSource(shared, state, false);
    if (alsoPrimary && version_ >= 2) makeSource(shared, state, true);
    made = true;
  });
  session_.flush();
  return made ? state : nullptr;
}

void Clipboard::restore(const SavedSelections& saved) {
  session_.call([&] {
    if (!device_) return;
    for (bool primary : {false, true}) {
      // The primary selection request exists only from version 2 of the protocol, so it must not
      // be sent to an older manager.
      if (primary && version_ < 2) continue;
      const auto& content = primary ? saved.primary : saved.clipboard;
      if (content && !content->data.empty())
        makeSource(std::make_shared<const SelectionContent>(*content), std::make_shared<OfferState>(), primary);
      else
        setSelection(nullptr, primary);
    }
  });
  session_.flush();
}

// The caller passes the sent count it has already seen: with sentBefore 2, the wait ends when sent
// reaches 3. Being replaced also ends the wait, so the count is tested again; data sent before the
// replacement still counts as success.
bool Clipboard::waitSent(OfferState& state, int sentBefore, double seconds) {
  std::unique_lock lock(state.mutex);
  return state.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                [&] { return state.sent > sentBefore || state.replaced; }) &&
         state.sent > sentBefore;
}

void Clipboard::sendRequested(Source* source, const std::string& mime, int fd) {
  {
    std::lock_guard lock(writeMutex_);
    // The queue now owns fd and closes it later. The content and state are shared pointers, so the
    // write can still go ahead if the source is cancelled and freed meanwhile.
    writes_.push_back(Write{fd, source->content, mime, source->state});
  }
  writeWake_.notify_all();
}

void Clipboard::cancelled(Source* source) {
  // Losing only the primary selection does not mark the offer as replaced, so a waiter goes on
  // waiting for a clipboard reader.
  if (!source->primary) {
    std::lock_guard lock(source->state->mutex);
    source->state->replaced = true;
    source->state->changed.notify_all();
  }
  zwlr_data_control_source_v1_destroy(source->proxy);
  // Frees the Source, so the pointer must not be used after this. The proxy had to be destroyed
  // first, while the Source still held it.
  std::erase_if(sources_, [source](const std::unique_ptr<Source>& s) { return s.get() == source; });
}

void Clipboard::writeAll() {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // Writing to a pipe whose reader has gone raises SIGPIPE, which by default ends the process.
  // Blocked in this thread, it leaves write to fail with EPIPE.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  std::unique_lock lock(writeMutex_);
  for (;;) {
    writeWake_.wait(lock, [&] { return stopping_ || !writes_.empty(); });
    if (stopping_) {
      for (const Write& w : writes_) close(w.fd);  // the readers see the data end
      return;
    }
    Write w = std::move(writes_.front());
    writes_.pop_front();
    // Released while writing, so that sendRequested on the dispatch thread does not wait for a
    // slow reader.
    lock.unlock();
    auto it = std::find_if(w.content->data.begin(), w.content->data.end(),
                           [&](const auto& entry) { return entry.first == w.mime; });
    // The descriptor comes from the reader and may be in blocking mode, where one write could
    // outlast the deadline that writeWhole checks.
    fcntl(w.fd, F_SETFL, fcntl(w.fd, F_GETFL) | O_NONBLOCK);
    // The time limit starts when this write does, not when it was queued. A type the content lacks
    // gets no bytes, only the close, and is not counted as sent.
    const bool whole = it != w.content->data.end() && writeWhole(w.fd, it->second, monotonicSeconds() + kWriteSeconds);
    close(w.fd);
    if (whole) {
      std::lock_guard stateLock(w.state->mutex);
      ++w.state->sent;
      w.state->changed.notify_all();
    }
    lock.lock();
  }
}

}  // namespace handrel::linux_desktop
