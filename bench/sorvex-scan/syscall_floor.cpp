// The floor of a scan on this machine: only the system calls any scanner
// of the tree must make (open each directory kept, read it up to where the
// system marks its end, take the status of each file kept, close it), on
// as many threads as there are processors, sharing one stack of
// directories. No paths are built, no globs run, nothing is kept. A
// scanner can come close to this figure but not below it; the ratio of a
// peer to it is the most any scanner could reach against that peer.
//
// Usage: syscall_floor ROOT all|ext RUNS
// Prints {"name", "files", "medianMs", "medianCpuMs"}: medians of RUNS runs
// after one warm-up run.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct RawEntry {  // what getdents64 writes per entry
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool KeptByExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  for (const char* extension : {"pdf", "md", "txt", "docx"}) {
    if (strcasecmp(dot + 1, extension) == 0) return true;
  }
  return false;
}

class FloorWalk {
 public:
  explicit FloorWalk(bool extensions_only) : extensions_only_(extensions_only) {}

  long Run(const char* root, unsigned threads) {
    stack_.push_back(open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back([this] { Work(); });
    Work();
    for (std::thread& helper : helpers) helper.join();
    return files_.exchange(0);
  }

 private:
  void Work() {
    std::vector<int> children;
    std::vector<char> buffer(32 * 1024);
    long files = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !stack_.empty() || reading_ == 0; });
      if (stack_.empty()) break;
      const int fd = stack_.back();
      stack_.pop_back();
      ++reading_;
      lock.unlock();
      children.clear();
      // A read that ends at the largest position is the last one (ext4
      // marks the end of every hashed directory so).
      bool at_end = false;
      for (long n; !at_end && (n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size())) > 0;) {
        for (long at = 0; at < n;) {
          const auto* entry = reinterpret_cast<const RawEntry*>(buffer.data() + at);
          at += entry->length;
          if (at >= n) at_end = entry->offset == INT64_MAX;
          const char* name = entry->name;
          if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
          if (entry->type == DT_DIR) {
            if (std::strcmp(name, "node_modules") == 0 || std::strcmp(name, ".git") == 0) continue;
            const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) children.push_back(child);
          } else if (entry->type != DT_LNK && (!extensions_only_ || KeptByExtension(name))) {
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) ++files;
          }
        }
      }
      close(fd);
      lock.lock();
      --reading_;
      stack_.insert(stack_.end(), children.begin(), children.end());
      if (!children.empty() || reading_ == 0) changed_.notify_all();
    }
    files_ += files;
  }

  const bool extensions_only_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> stack_;
  unsigned reading_ = 0;
  std::atomic<long> files_{0};
};

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: syscall_floor ROOT all|ext RUNS\n");
    return 2;
  }
  const char* root = argv[1];
  FloorWalk walk(std::strcmp(argv[2], "ext") == 0);
  const int runs = std::atoi(argv[3]);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  long files = walk.Run(root, threads);  // warm-up
  std::vector<double> walls, cpus;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuMs();
    files = walk.Run(root, threads);
    cpus.push_back(CpuMs() - cpu);
    walls.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("{\"name\":\"syscall floor\",\"files\":%ld,\"medianMs\":%.3f,\"medianCpuMs\":%.3f}\n", files,
              Median(walls), Median(cpus));
}
