/*
 * Spawns a child with its standard output tied to a pipe, drains the pipe and then reaps the
 * child. RunProgram relies on that order: a child that filled the pipe would block forever if it
 * were waited for before being read. Descriptor and FileActions release their resources on every
 * return path.
 */
#include "machine_id/process_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace sorvex::machine_id {

namespace {

// Owns a descriptor; closes it when it goes away.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Storing -1 makes a repeated Reset do nothing, so RunProgram can close early and leave the
  // destructor no work.
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// posix_spawn file actions, destroyed when they go away.
class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

}  // namespace

ProcessOutput RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  ProcessOutput output;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    output.start_error = errno;
    return output;
  }
  Descriptor read_end(pipe_fds[0]);
  Descriptor write_end(pipe_fds[1]);

  FileActions actions;
  // The child runs these in the order added. dup2 leaves descriptor 1 open across exec, while the
  // pipe ends opened with O_CLOEXEC close there.
  if (!actions.ok() || posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 1) != 0 ||
      posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0) != 0) {
    output.start_error = ENOMEM;
    return output;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawn_error = posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  // Must precede the read loop: while the parent holds a write end, read never reports end of
  // file.
  write_end.Reset();
  if (spawn_error != 0) {
    output.start_error = spawn_error;
    return output;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(read_end.get(), buffer, sizeof buffer);
    if (n > 0) {
      output.standard_output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  // After a read error the child may still be writing; with no reader left its writes fail instead
  // of blocking, so the wait below is not held up by a full pipe.
  read_end.Reset();
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    output.start_error = errno;
    return output;
  }
  output.exited_successfully = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

}  // namespace sorvex::machine_id
