/*
 * Runs a dbus-daemon child for as long as the object lives, with its socket and configuration in a
 * fresh temporary folder. start() writes the configuration, forks, and waits for the address the
 * daemon prints. Its failure paths just return null and leave the cleanup to the destructor, whose
 * end() copes with a half-built object.
 */
#include "private_session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace handrel::testing {
namespace {

constexpr const char* kDaemon = "dbus-daemon";

// The open policy lets a test own any service name, such as org.a11y.Bus.
std::string configFor(const std::string& folder) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" + folder + "/bus</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// Reads the first line the daemon prints, waiting at most until `deadline`.
std::string readLine(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  while (line.empty() || line.back() != '\n') {
    // Recomputed each round, so signals and partial output cannot stretch the wait past the
    // deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    line.append(buffer, static_cast<size_t>(n));
  }
  line.pop_back();
  return line;
}

}  // namespace

// The calling thread must outlive the bus: Linux sends the parent-death signal set below when the
// thread that forked ends.
std::unique_ptr<PrivateSessionBus> PrivateSessionBus::start(std::string& error) {
  std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus);
  char folder[] = "/tmp/handrel-bus-XXXXXX";
  if (!mkdtemp(folder)) {
    error = std::string("mkdtemp: ") + std::strerror(errno);
    return nullptr;
  }
  bus->folder_ = folder;
  std::string config = bus->folder_ + "/bus.conf";
  std::ofstream(config) << configFor(bus->folder_);

  // Close-on-exec keeps both ends out of the daemon; the dup2 copy on its standard output does not
  // inherit the flag and survives.
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  std::string configArg = "--config-file=" + config;
  const char* argv[] = {kDaemon, configArg.c_str(), "--nofork", "--nopidfile", "--print-address=1", nullptr};
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the parent died before prctl took effect, the signal would never come, so the child
    // leaves by itself.
    if (getppid() != parent) _exit(1);
    dup2(out[1], STDOUT_FILENO);
    execvp(kDaemon, const_cast<char* const*>(argv));
    // A failed exec closes the pipe, which start() reports as no address printed.
    _exit(127);
  }
  // With the parent's write end closed, readLine() sees the end of file if the daemon dies,
  // instead of waiting out its 10 s.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    error = std::string("fork: ") + std::strerror(errno);
    return nullptr;
  }
  bus->pid_ = pid;
  bus->address_ = readLine(out[0], std::chrono::steady_clock::now() + std::chrono::seconds(10));
  close(out[0]);
  if (bus->address_.empty()) {
    error = "dbus-daemon printed no address";
    return nullptr;  // the destructor ends the daemon
  }
  return bus;
}

PrivateSessionBus::~PrivateSessionBus() { end(); }

void PrivateSessionBus::end() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // A daemon that ignores the request is killed after 5 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Zero means still running; success reaps the child and an error also ends the loop.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Resetting the pid, and clearing the folder below, makes a repeated end() do nothing and
    // never signal a reused pid.
    pid_ = -1;
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

}  // namespace handrel::testing
