/*
 * Reads the modification time from st_mtimespec, as macOS names it, and uses the one-argument
 * pthread_setname_np, which names the calling thread.
 */
#include <pthread.h>

#include "hasher/platform/platform.h"

namespace sorvex::hasher::platform {

double MtimeMs(const struct stat& st) {
  return static_cast<double>(st.st_mtimespec.tv_sec) * 1000.0 +
         static_cast<double>(st.st_mtimespec.tv_nsec) / 1000000.0;
}

void SetCurrentThreadName(const std::string& name) { pthread_setname_np(name.c_str()); }

}  // namespace sorvex::hasher::platform
