// The values a scan produces: kept files (scan entries), problems met on
// the way (scan errors), and both lists together (the scan result).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvex::scanner {

// One kept file. `path` is relative to the scanned root, "/" separated,
// valid UTF-8 (invalid sequences of the stored names replaced by U+FFFD),
// not normalised. It points into the ScanEntries it was read from.
struct ScanEntry {
  std::string_view path;
  uint64_t size = 0;
  double mtime_ms = 0;  // seconds * 1000 + nanoseconds / 1e6
};

// Kept files in walk order, packed: the paths back to back in one buffer,
// each followed by a NUL byte (which no file name can hold), sizes and
// times beside them. A scan keeps hundreds of thousands of files; this
// costs no allocation per file and hands the host one string to split.
class ScanEntries {
 public:
  class Iterator {
   public:
    Iterator(const ScanEntries& entries, size_t index) : entries_(&entries), index_(index) {}
    ScanEntry operator*() const { return (*entries_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const ScanEntries* entries_;
    size_t index_;
  };

  void Add(std::string_view path, uint64_t size, double mtime_ms) {
    offsets_.push_back(paths_.size());
    paths_.append(path);
    paths_.push_back('\0');
    sizes_.push_back(size);
    mtimes_ms_.push_back(mtime_ms);
  }

  // Appends entries [first, first + count) of `other`, in order.
  void AppendRange(const ScanEntries& other, size_t first, size_t count) {
    if (count == 0) return;
    const size_t begin = other.offsets_[first];
    const size_t end = first + count < other.size() ? other.offsets_[first + count] : other.paths_.size();
    const size_t shift = paths_.size() - begin;
    paths_.append(other.paths_, begin, end - begin);
    for (size_t i = first; i < first + count; ++i) offsets_.push_back(other.offsets_[i] + shift);
    sizes_.insert(sizes_.end(), other.sizes_.begin() + first, other.sizes_.begin() + first + count);
    mtimes_ms_.insert(mtimes_ms_.end(), other.mtimes_ms_.begin() + first, other.mtimes_ms_.begin() + first + count);
  }

  // Empties the list, keeping its storage for reuse.
  void clear() {
    paths_.clear();
    offsets_.clear();
    sizes_.clear();
    mtimes_ms_.clear();
  }

  size_t size() const { return sizes_.size(); }
  bool empty() const { return sizes_.empty(); }
  ScanEntry operator[](size_t i) const {
    const size_t end = i + 1 < offsets_.size() ? offsets_[i + 1] : paths_.size();
    return ScanEntry{std::string_view(paths_).substr(offsets_[i], end - offsets_[i] - 1), sizes_[i], mtimes_ms_[i]};
  }
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

  // Every path followed by "\0", in order: "a.md\0docs/b.pdf\0".
  std::string_view joined_paths() const { return paths_; }
  // Where path `i` starts in joined_paths().
  size_t path_offset(size_t i) const { return offsets_[i]; }
  const std::vector<uint64_t>& sizes() const { return sizes_; }
  const std::vector<double>& mtimes_ms() const { return mtimes_ms_; }

 private:
  std::string paths_;
  std::vector<size_t> offsets_;
  std::vector<uint64_t> sizes_;
  std::vector<double> mtimes_ms_;
};

// One problem: `code` names the kind of error ("NotFound", ...), `path`
// says where, `message` is the system's text with " (os error N)".
struct ScanError {
  std::string code;
  std::string path;
  std::string message;
};

struct ScanResult {
  ScanEntries entries;
  std::vector<ScanError> errors;
};

// Builds the scan error of a failed system call: the kind name of
// `error_number` (by meaning: EAGAIN is "WouldBlock", EMFILE is
// "Uncategorized", ...) and its text.
ScanError ScanErrorFromErrno(int error_number, std::string path);

// Kind name of a system error number ("Uncategorized" when it has none).
const char* ErrorKindName(int error_number);

}  // namespace sorvex::scanner
