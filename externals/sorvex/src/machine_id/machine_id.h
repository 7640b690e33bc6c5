// The machine's hardware identifier: the platform UUID that the system's
// `ioreg` tool prints for the platform expert device.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvex::machine_id {

// Either the identifier, or the failure message for the host.
struct MachineIdResult {
  std::optional<std::string> id;
  std::string error;
};

// Runs `ioreg -rd1 -c IOPlatformExpertDevice` (found on the PATH) and
// returns the first usable IOPlatformUUID value, upper-cased, hyphens
// kept. Failures: "ioreg 실행 실패: <error text>" (cannot start or wait),
// "ioreg가 실패했습니다." (unsuccessful exit), "IOPlatformUUID를 찾지
// 못했습니다." (no usable line). Nothing is cached; blocks while ioreg runs.
MachineIdResult ReadMachineId();

// Picks the identifier out of ioreg's output: the first line holding
// `"IOPlatformUUID" = ` whose value, trimmed of white space and of double
// quotes at both ends and with a-z upper-cased, has exactly 32 hexadecimal
// digits once its hyphens are removed, not all of them "0".
std::optional<std::string> FindPlatformUuid(std::string_view ioreg_output);

}  // namespace sorvex::machine_id
