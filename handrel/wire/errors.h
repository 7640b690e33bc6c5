#pragma once
// Errors at the wire. HelperError is the error value of handrel's own
// failures: a machine-readable code and a fixed Korean message. Workers throw
// it, the dispatcher passes it on unchanged, and the request loop writes it
// as {"error": {"code", "message"}}.
//
// `errors` is the one catalogue of the codes and messages the wire carries:
// nothing else spells a code or a message.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace handrel {

class HelperError : public std::exception {
 public:
  HelperError(std::string code, std::string message) : code(std::move(code)), message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string code;
  std::string message;
};

namespace errors {

// Requests.
// The request line is not a JSON object (its reply carries no "id").
inline HelperError badJson() { return {"bad_json", "JSON이 아님"}; }
// No command has exactly the name in "cmd" (as received; empty when missing).
inline HelperError unknownCommand(std::string_view cmd) {
  return {"unknown_command", "알 수 없는 명령 " + std::string(cmd)};
}
// A process id, amount or display id that cannot be narrowed to its type.
inline HelperError outOfRange(std::string_view key) {
  return {"invalid_input", "범위를 벗어난 값: " + std::string(key)};
}
// Any platform failure inside a command, with the platform's description.
inline HelperError failed(std::string description) { return {"failed", std::move(description)}; }
// The description of a failure that is not a standard exception.
inline constexpr const char* kUnknownDescription = "unknown error";

// Applications.
inline HelperError appNotFound(std::string_view bundleId) {
  return {"app_not_found", "앱을 찾지 못함: " + std::string(bundleId)};
}
// Opening reported an error: its localized description.
inline HelperError launchFailed(std::string description) { return {"launch_failed", std::move(description)}; }

// Elements.
// An observation number ("index") outside the latest stored observation.
inline HelperError staleObservation() { return {"stale_element", "요소 번호가 지난 관찰의 것이다. 다시 관찰한다"}; }
// A search number ("h", "within") outside the latest search.
inline HelperError staleSearch() { return {"stale_element", "찾은 요소 번호가 지났다. 다시 찾는다"}; }
// The window a search names ("hwnd") is gone.
inline HelperError windowGone() { return {"stale_element", "창이 사라졌다"}; }
// The element belongs to another process than the request's "pid".
inline HelperError notAllowed() { return {"not_allowed", "요소가 대상 앱 것이 아니다"}; }
// A search names neither "within" nor a non-zero "hwnd".
inline HelperError noSearchScope() { return {"invalid_input", "hwnd나 within이 필요하다"}; }
inline HelperError unknownAction(std::string_view action) {
  return {"invalid_input", "모르는 동작 " + std::string(action)};
}
inline HelperError secureField() { return {"secure_field", "비밀번호 칸에는 넣지 않는다"}; }

// Capture.
// An asynchronous operation outlived its bound.
inline HelperError timeout() { return {"timeout", "캡처 시간 초과"}; }
inline HelperError displayNotFound(uint32_t displayId) {
  return {"display_not_found", "화면을 찾지 못함: " + std::to_string(displayId)};
}
inline HelperError encodeFailed() { return {"encode_failed", "PNG 변환 실패"}; }

}  // namespace errors

// The error reply of an error, without "id": {"error": {"code", "message"}}.
inline Json errorReply(const HelperError& error) {
  return Json{{"error", Json{{"code", error.code}, {"message", error.message}}}};
}

}  // namespace handrel
