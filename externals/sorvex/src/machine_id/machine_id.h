// getMachineId's core: a stable identifier of the machine, chosen by the
// build for the system it runs on (machine_id_mac.cpp: the platform UUID
// that `ioreg` prints; machine_id_linux.cpp: the firmware's product UUID,
// else the system's machine-id).
#pragma once

#include <optional>
#include <string>

namespace sorvex::machine_id {

// Either the identifier, or the failure message for the host.
struct MachineIdResult {
  std::optional<std::string> id;
  std::string error;
};

// The identifier of this machine: upper-case hexadecimal, normally 36
// characters in the 8-4-4-4-12 form; the same on every call and across
// reboots. On failure `error` holds the message (the reader's own, see
// ioreg_uuid.h and linux_machine_id.h). Nothing is cached.
MachineIdResult ReadMachineId();

}  // namespace sorvex::machine_id
