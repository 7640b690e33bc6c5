// Runs a program found on the PATH and collects its standard output.
#pragma once

#include <string>
#include <vector>

namespace sorvex::machine_id {

struct ProcessOutput {
  // 0 when the program ran and was waited for; otherwise the error number
  // of the failed start (e.g. ENOENT when it is not on the PATH) or wait.
  int start_error = 0;
  bool exited_successfully = false;  // exit status 0 (not a signal)
  std::string standard_output;
};

// Starts `program` (looked up through PATH) with `arguments`, standard
// input from /dev/null and standard error discarded, reads its whole
// standard output and waits for it. Blocks the calling thread.
ProcessOutput RunProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace sorvex::machine_id
