#pragma once
// Drives a helper program as a host would: build/bin/handrel-sim on a scene
// file, or any program given by its arguments; request lines on its standard
// input, reply lines from its standard output. Every read has a timeout so a
// hang fails the test instead of stalling the run.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace handrel::testing {

class WireProcess {
 public:
  // Starts handrel-sim on a scene given as JSON (written to a temporary file)
  // or, with `scenePath`, on an existing scene file.
  explicit WireProcess(const Json& scene);
  explicit WireProcess(const std::string& scenePath);
  // Starts the program argv[0] (a path) with the arguments that follow, in
  // this process's environment. Throws std::runtime_error when argv is empty.
  struct Command {
    std::vector<std::string> argv;
  };
  explicit WireProcess(const Command& command);
  ~WireProcess();
  WireProcess(const WireProcess&) = delete;
  WireProcess& operator=(const WireProcess&) = delete;

  // Closes this side of the helper's standard output, as a host that stops
  // reading; readLine then finds nothing.
  void closeOutput();
  // Writes raw bytes to the helper's standard input.
  void write(const std::string& bytes);
  // Writes one request line.
  void send(const Json& request) { write(request.dump() + "\n"); }
  // The next reply line (without newline); absent on timeout or end of output.
  std::optional<std::string> readLine(double timeoutSeconds = 10);
  // send + readLine + parse; a JSON null when no reply came.
  Json request(const Json& request, double timeoutSeconds = 10);
  pid_t pid() const { return pid_; }
  // Closes standard input; returns the exit status, or absent when the
  // process did not exit within the timeout (it is then killed).
  std::optional<int> closeAndWait(double timeoutSeconds = 10);

 private:
  void start(const std::vector<std::string>& argv);

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string pending_;
  std::string tempScene_;
};

}  // namespace handrel::testing
