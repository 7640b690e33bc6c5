// The identifier of a Linux machine, in the form of a Mac's platform UUID
// (upper-case hexadecimal, 8-4-4-4-12, 36 characters):
//   1. the hardware UUID of the firmware's table (DMI product_uuid), when
//      it can be read (the kernel lets only root read it) and is usable;
//   2. otherwise the system's machine identity, /etc/machine-id, then
//      /var/lib/dbus/machine-id (32 hexadecimal digits, set once when the
//      system is installed).
// Both stay the same across runs and reboots.
#pragma once

#include <string>
#include <vector>

#include "machine_id/machine_id.h"

namespace sorvex::machine_id {

// The files read, in order of preference.
struct LinuxIdSources {
  std::string product_uuid;                // firmware hardware UUID
  std::vector<std::string> machine_ids;    // machine identity files
};

// /sys/class/dmi/id/product_uuid; /etc/machine-id, /var/lib/dbus/machine-id.
LinuxIdSources SystemIdSources();

// Reads the sources in order and returns the first usable identifier. A
// file is usable when its content, trimmed of white space, is accepted by
// UpperHexUuid (uuid_text.h); a product UUID of all "F" digits (a firmware
// placeholder) is not. Failures: "machine-id 읽기 실패: <error text>" when
// no source could be read (the error of the last one tried), "machine-id를
// 찾지 못했습니다." when some could be read but none held an identifier.
MachineIdResult ReadLinuxMachineId(const LinuxIdSources& sources);

}  // namespace sorvex::machine_id
