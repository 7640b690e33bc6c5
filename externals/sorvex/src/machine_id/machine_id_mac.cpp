/*
 * Answers ReadMachineId with the platform UUID reported by ioreg.
 */
#include "machine_id/ioreg_uuid.h"
#include "machine_id/machine_id.h"

namespace sorvex::machine_id {

MachineIdResult ReadMachineId() { return ReadIoregPlatformUuid(); }

}  // namespace sorvex::machine_id
