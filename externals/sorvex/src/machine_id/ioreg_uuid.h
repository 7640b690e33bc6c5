// The hardware identifier of a Mac: the platform UUID that the system's
// `ioreg` tool prints for the platform expert device.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine_id/machine_id.h"

namespace sorvex::machine_id {

// Runs `ioreg -rd1 -c IOPlatformExpertDevice` (found on the PATH) and
// returns the first usable IOPlatformUUID value, upper-cased, hyphens
// kept. Failures: "ioreg 실행 실패: <error text>" (cannot start or wait),
// "ioreg가 실패했습니다." (unsuccessful exit), "IOPlatformUUID를 찾지
// 못했습니다." (no usable line). Blocks while ioreg runs.
MachineIdResult ReadIoregPlatformUuid();

// Picks the identifier out of ioreg's output: the first line holding
// `"IOPlatformUUID" = ` whose value, trimmed of white space and of double
// quotes at both ends, is accepted by UpperHexUuid (uuid_text.h).
std::optional<std::string> FindPlatformUuid(std::string_view ioreg_output);

}  // namespace sorvex::machine_id
