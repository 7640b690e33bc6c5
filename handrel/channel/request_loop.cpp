/*
 * Turns a byte stream into request lines and answers them one at a time on the calling thread.
 * serveRequests cuts lines from its buffer, and replyLine parses and dispatches each one and turns
 * exceptions into error replies. The reply is written before the next line is taken, which keeps
 * replies in request order.
 */
#include "channel/request_loop.h"

#include <unistd.h>

#include <cerrno>

#include "channel/dispatcher.h"
#include "wire/errors.h"
#include "wire/json_writer.h"

namespace handrel {
namespace {

void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the host has gone; nothing more can be said
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string replyText(const Json& reply) {
  auto text = serializeCompact(reply);
  return text ? std::move(*text) : std::string(kFallbackLine);
}

std::string replyLine(Context& context, std::string_view line) {
  Json request = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded() || !request.is_object()) return replyText(errorReply(errors::badJson()));
  Json reply;
  try {
    reply = handle(context, request);
    // The "id" assignment below needs an object: on an array, a string key would throw outside the
    // try block.
    if (!reply.is_object()) reply = Json::object();
  } catch (const HelperError& e) {
    reply = errorReply(e);
  } catch (const std::exception& e) {
    reply = errorReply(errors::failed(e.what()));
  } catch (...) {
    reply = errorReply(errors::failed(errors::kUnknownDescription));
  }
  auto id = request.find("id");
  // Set last, so the request's "id" replaces one a command may have put in its reply; a missing
  // "id" becomes 0.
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
    // The bytes held so far contain no newline, so the next search starts at the newly read ones.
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

}  // namespace handrel
