#pragma once
// The error value of handrel's own failures: a machine-readable code and a
// fixed Korean message. Thrown by workers, passed unchanged through the
// dispatcher, and written by the request loop as {"error": {code, message}}.

#include <stdexcept>
#include <string>

namespace handrel {

class HelperError : public std::exception {
 public:
  HelperError(std::string code, std::string message) : code(std::move(code)), message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string code;
  std::string message;
};

}  // namespace handrel
