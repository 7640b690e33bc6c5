/*
 * Runs ioreg and extracts the machine's UUID from its standard output. ReadMachineId maps a failed
 * start, an unsuccessful exit and a missing value to separate messages; otherwise FindPlatformUuid
 * walks the lines and CandidateOf cleans and checks what follows the key. Hyphens are kept as
 * found: the digits are validated, not their grouping.
 */
#include "machine_id/machine_id.h"

#include "common/unicode.h"
#include "machine_id/process_output.h"
#include "common/os_error.h"

namespace sorvex::machine_id {

namespace {

std::optional<std::string> CandidateOf(std::string_view rest) {
  std::string_view value = unicode::Trim(rest);
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  std::string candidate(value);
  size_t digits = 0;
  bool all_zero = true;
  for (char& c : candidate) {
    // Upper-casing precedes the test, so the hex check needs only A-F; a "g" becomes "G" and
    // rejects the value.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '-') continue;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
    ++digits;
    if (c != '0') all_zero = false;
  }
  if (digits != 32 || all_zero) return std::nullopt;
  return candidate;
}

}  // namespace

std::optional<std::string> FindPlatformUuid(std::string_view ioreg_output) {
  constexpr std::string_view kKey = "\"IOPlatformUUID\" = ";
  const std::string text = unicode::ToValidUtf8(ioreg_output);
  std::string_view rest_of_text = text;
  while (!rest_of_text.empty()) {
    const size_t newline = rest_of_text.find('\n');
    std::string_view line = rest_of_text.substr(0, newline);
    // Without a newline this was the last line, and the emptied view ends the loop.
    rest_of_text = newline == std::string_view::npos ? std::string_view() : rest_of_text.substr(newline + 1);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const size_t key = line.find(kKey);
    if (key == std::string_view::npos) continue;
    // An unusable value does not end the search: later lines holding the key are still tried.
    if (std::optional<std::string> candidate = CandidateOf(line.substr(key + kKey.size()))) return candidate;
  }
  return std::nullopt;
}

MachineIdResult ReadMachineId() {
  MachineIdResult result;
  const ProcessOutput output = RunProgram("ioreg", {"-rd1", "-c", "IOPlatformExpertDevice"});
  // Checked first, because exited_successfully is also false when the program never started.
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
