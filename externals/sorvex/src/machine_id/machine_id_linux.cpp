/*
 * Answers ReadMachineId by searching the standard Linux identifier files.
 */
#include "machine_id/linux_machine_id.h"
#include "machine_id/machine_id.h"

namespace sorvex::machine_id {

MachineIdResult ReadMachineId() { return ReadLinuxMachineId(SystemIdSources()); }

}  // namespace sorvex::machine_id
