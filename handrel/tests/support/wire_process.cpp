/*
 * Runs a helper program as a child process with its standard input and output on two pipes. Each
 * constructor ends in start, which forks and keeps this side's pipe ends; requests then go out
 * through write, and readLine cuts replies out of pending_, the buffer that carries partial lines
 * from one call to the next. A value of -1 in pid_ or a descriptor means there is nothing left to
 * close, kill or wait for.
 */
#include "wire_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace handrel::testing {
namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

WireProcess::WireProcess(const Json& scene) {
  char path[] = "/tmp/handrel-scene-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  tempScene_ = path;
  // The stream is a temporary, so the file is flushed and closed before start runs the program
  // that reads it.
  std::ofstream(tempScene_) << scene.dump();
  start({HANDREL_SIM_PATH, tempScene_});
}

WireProcess::WireProcess(const std::string& scenePath) { start({HANDREL_SIM_PATH, scenePath}); }

WireProcess::WireProcess(const Command& command) { start(command.argv); }

void WireProcess::start(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::runtime_error("no program to run");
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Ignored for the whole test process, so that writing to a helper that has exited fails in write
  // instead of killing the tests.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // Close-on-exec keeps the child from holding the parent's ends; otherwise closing toChild_ would
  // not give it end of input. The copies dup2 makes stay open across execv.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The helper starts with the default signal dispositions, as a host's
    // spawn gives it, not with this test process's ignored SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execv(args[0], args.data());
    // Reached only when execv fails; _exit skips the exit handlers and buffers copied from the
    // test process.
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
}

WireProcess::~WireProcess() {
  if (toChild_ >= 0) ::close(toChild_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fromChild_ >= 0) ::close(fromChild_);
  if (!tempScene_.empty()) std::remove(tempScene_.c_str());
}

void WireProcess::write(const std::string& bytes) {
  size_t done = 0;
  // A pipe may accept only part of the bytes, so the rest is sent from where the last write
  // stopped.
  while (done < bytes.size()) {
    ssize_t n = ::write(toChild_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("helper's standard input is closed");
    done += static_cast<size_t>(n);
  }
}

void WireProcess::closeOutput() {
  if (fromChild_ >= 0) ::close(fromChild_);
  fromChild_ = -1;
}

std::optional<std::string> WireProcess::readLine(double timeoutSeconds) {
  double deadline = now() + timeoutSeconds;
  for (;;) {
    // Buffered lines come first, so one that has already arrived is returned even with a zero
    // timeout.
    auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    double left = deadline - now();
    if (left <= 0 || fromChild_ < 0) return std::nullopt;
    pollfd p{fromChild_, POLLIN, 0};
    // Adding one millisecond keeps a remainder such as 0.4 ms from becoming a zero wait that
    // spins. A timeout or interruption goes back to the deadline check.
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buf[65536];
    ssize_t n = ::read(fromChild_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

Json WireProcess::request(const Json& req, double timeoutSeconds) {
  send(req);
  auto line = readLine(timeoutSeconds);
  if (!line) return Json();
  return Json::parse(*line);
}

std::optional<int> WireProcess::closeAndWait(double timeoutSeconds) {
  if (toChild_ >= 0) {
    ::close(toChild_);
    toChild_ = -1;
  }
  double deadline = now() + timeoutSeconds;
  while (now() < deadline) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // The process is reaped, so the destructor must not signal this pid again.
      pid_ = -1;
      // Death by a signal is reported as 128 plus its number, so signal 9 gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // pid_ stays set here, which leaves the kill to the destructor.
  return std::nullopt;
}

}  // namespace handrel::testing
