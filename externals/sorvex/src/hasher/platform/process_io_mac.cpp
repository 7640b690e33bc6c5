// Process I/O counters on macOS: proc_pid_rusage(RUSAGE_INFO_V4).
#include <libproc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "hasher/adaptive/metrics.h"

namespace sorvex::hasher {

ProcessIo ReadProcessIo() {
  ProcessIo io;
  rusage_info_v4 info{};
  // The totals are filled in and marked as supported only when the call returns 0; otherwise the
  // default result is returned.
  if (proc_pid_rusage(getpid(), RUSAGE_INFO_V4, reinterpret_cast<rusage_info_t*>(&info)) == 0) {
    io.byte_counters_supported = true;
    io.read_bytes_total = info.ri_diskio_bytesread;
    io.write_bytes_total = info.ri_diskio_byteswritten;
  }
  return io;
}

}  // namespace sorvex::hasher
