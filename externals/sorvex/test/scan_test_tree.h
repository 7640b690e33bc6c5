// A temporary directory tree for scan tests, removed when the test ends.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sorvex::scanner::testing_support {

class TestTree {
 public:
  TestTree() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sorvex-scan-test-XXXXXX";
    root_ = mkdtemp(pattern);
    // mkdtemp creates the folder for its owner alone. Tests that switch to another user in a child
    // process need to be able to read and search it.
    chmod(root_.c_str(), 0755);
  }
  ~TestTree() {
    // Contents are visited before their folder, because remove can delete only an empty folder.
    // Links are removed themselves and not followed, so nothing outside the tree is touched.
    nftw(
        root_.c_str(),
        [](const char* path, const struct stat*, int type, struct FTW*) {
          if (type == FTW_DP) chmod(path, 0755);
          return remove(path);
        },
        16, FTW_DEPTH | FTW_PHYS);
  }
  // The destructor deletes the folder on disk, so a copy would delete it while the other object
  // still uses it.
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  void Dir(const std::string& relative, mode_t mode = 0755) const {
    mkdir(Path(relative).c_str(), 0755);
    // The mode given to mkdir is reduced by the umask; chmod sets exactly the one asked for.
    chmod(Path(relative).c_str(), mode);
  }
  void File(const std::string& relative, const std::string& content = "") const {
    const int fd = open(Path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)!write(fd, content.data(), content.size());
      close(fd);
    }
  }
  // The target is stored as given and not placed under the root. A relative target is therefore
  // resolved from the folder that holds the link, and it need not exist.
  void Link(const std::string& target, const std::string& relative) const {
    (void)!symlink(target.c_str(), Path(relative).c_str());
  }

  // Names of a directory in the order its stream returns them.
  std::vector<std::string> StreamOrder(const std::string& relative) const {
    std::vector<std::string> names;
    DIR* d = opendir(relative.empty() ? root_.c_str() : Path(relative).c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
  }

 private:
  std::string root_;
};

// Number of descriptors open in this process.
inline int OpenDescriptorCount() {
  // Meant for comparing a count before and after some work. A result of -1 means that the list
  // could not be opened.
  int count = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(d);
  return count - 1;  // the stream's own descriptor
}

}  // namespace sorvex::scanner::testing_support
