#include "channel/request_loop.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "accessibility/roles.h"
#include "channel/dispatcher.h"
#include "channel/helper_error.h"
#include "channel/json_writer.h"
#include "input/key_table.h"

namespace handrel {
namespace {

Json errorReply(const std::string& code, const std::string& message) {
  return Json{{"error", Json{{"code", code}, {"message", message}}}};
}

void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the host has gone; nothing more can be said
    done += static_cast<size_t>(n);
  }
}

// The reader needs a deep stack: a request may nest its "id" very deeply and
// the reply echoes it.
constexpr size_t kReaderStackBytes = size_t{512} << 20;

struct ReaderArgs {
  Context* context;
};

void* readerMain(void* raw) {
  auto* args = static_cast<ReaderArgs*>(raw);
  serveRequests(*args->context, STDIN_FILENO, STDOUT_FILENO);
  std::_Exit(0);
}

}  // namespace

std::string replyText(const Json& reply) {
  auto text = serializeCompact(reply);
  return text ? std::move(*text) : std::string(kFallbackLine);
}

std::string replyLine(Context& context, std::string_view line) {
  Json request = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded() || !request.is_object()) {
    return replyText(errorReply("bad_json", "JSON이 아님"));
  }
  Json reply;
  try {
    reply = handle(context, request);
    if (!reply.is_object()) reply = Json::object();
  } catch (const HelperError& e) {
    reply = errorReply(e.code, e.message);
  } catch (const std::exception& e) {
    reply = errorReply("failed", e.what());
  } catch (...) {
    reply = errorReply("failed", "unknown error");
  }
  auto id = request.find("id");
  reply["id"] = id != request.end() ? std::move(*id) : Json(0);
  return replyText(reply);
}

void serveRequests(Context& context, int inFd, int outFd) {
  std::string buffer;
  size_t scanFrom = 0;
  char chunk[1 << 16];
  for (;;) {
    size_t newline = buffer.find('\n', scanFrom);
    if (newline != std::string::npos) {
      std::string line = buffer.substr(0, newline);
      buffer.erase(0, newline + 1);
      scanFrom = 0;
      writeAll(outFd, replyLine(context, line) + "\n");
      continue;
    }
    scanFrom = buffer.size();
    ssize_t n = ::read(inFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!buffer.empty()) writeAll(outFd, replyLine(context, buffer) + "\n");
      return;
    }
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

void initializeState(platform::Platform& platform, HelperState& state) {
  state.keyCodes = makeKeyCodes();
  state.source = platform.events.createSource(platform::EventSourceState::Private);
  state.installedCache.reset();
  state.activeFrontPid = 0;
  state.previousFrontPid = 0;
  state.keepRoles = makeKeepRoles();
  state.textRoles = makeTextRoles();
  state.snapshot.clear();
  state.found.clear();
  state.maskColor = Color{0.5, 0.5, 0.5, 1.0};
}

void observeActivation(HelperState& state, const platform::ActivationNotification& notification) {
  if (!notification.app) return;
  state.previousFrontPid.store(state.activeFrontPid.load());
  state.activeFrontPid.store(notification.app->pid);
}

int runHelper(platform::Platform& platform, Limits limits) {
  // A host that stops reading must not end the process: a reply written then
  // fails with EPIPE and the reader goes on until the end of its input.
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  static HelperState state;  // lives until the process ends
  initializeState(platform, state);
  platform.workspace.setActivationPolicy(platform::ActivationPolicy::Prohibited);
  if (auto front = platform.workspace.frontmostApplication()) state.activeFrontPid = front->pid;
  platform.workspace.observeActivations(
      [](const platform::ActivationNotification& notification) { observeActivation(state, notification); });

  static Context context{platform, state, limits};
  static ReaderArgs readerArgs{&context};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kReaderStackBytes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t reader;
  if (pthread_create(&reader, &attributes, readerMain, &readerArgs) != 0) {
    // Without a reader of our own, serve from this thread; notifications are
    // then not delivered, but every request is still answered.
    serveRequests(context, STDIN_FILENO, STDOUT_FILENO);
    return 0;
  }
  pthread_attr_destroy(&attributes);
  platform.workspace.runMainLoop();
  return 0;
}

}  // namespace handrel
