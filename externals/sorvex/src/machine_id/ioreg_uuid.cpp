/*
 * Obtains a UUID by running ioreg and scanning its output. ReadIoregPlatformUuid runs the program
 * and turns each outcome into an id or a message. FindPlatformUuid splits the output into lines
 * and hands the text after the key to CandidateOf, which strips it and leaves the verdict to
 * UpperHexUuid.
 */
#include "machine_id/ioreg_uuid.h"

#include "common/os_error.h"
#include "common/unicode.h"
#include "machine_id/process_output.h"
#include "machine_id/uuid_text.h"

namespace sorvex::machine_id {

namespace {

std::optional<std::string> CandidateOf(std::string_view rest) {
  // White space goes first so that the quotes are at the ends; white space inside the quotes stays
  // and makes UpperHexUuid reject the value.
  std::string_view value = unicode::Trim(rest);
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return UpperHexUuid(value);
}

}  // namespace

std::optional<std::string> FindPlatformUuid(std::string_view ioreg_output) {
  constexpr std::string_view kKey = "\"IOPlatformUUID\" = ";
  // The views below point into this copy, so it must live until the loop ends; the returned
  // candidate owns its text.
  const std::string text = unicode::ToValidUtf8(ioreg_output);
  std::string_view rest_of_text = text;
  while (!rest_of_text.empty()) {
    const size_t newline = rest_of_text.find('\n');
    std::string_view line = rest_of_text.substr(0, newline);
    rest_of_text = newline == std::string_view::npos ? std::string_view() : rest_of_text.substr(newline + 1);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const size_t key = line.find(kKey);
    if (key == std::string_view::npos) continue;
    if (std::optional<std::string> candidate = CandidateOf(line.substr(key + kKey.size()))) return candidate;
  }
  return std::nullopt;
}

MachineIdResult ReadIoregPlatformUuid() {
  MachineIdResult result;
  const ProcessOutput output = RunProgram("ioreg", {"-rd1", "-c", "IOPlatformExpertDevice"});
  if (output.start_error != 0) {
    result.error = "ioreg 실행 실패: " + OsErrorText(output.start_error);
  } else if (!output.exited_successfully) {
    result.error = "ioreg가 실패했습니다.";
  } else if (std::optional<std::string> id = FindPlatformUuid(output.standard_output)) {
    result.id = std::move(id);
  } else {
    result.error = "IOPlatformUUID를 찾지 못했습니다.";
  }
  return result;
}

}  // namespace sorvex::machine_id
