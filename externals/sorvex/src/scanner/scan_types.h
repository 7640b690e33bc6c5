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
// each followed by a NUL byte (which no file name can hold), and beside
// them one record per file (where its path starts, its size and time). A
// scan keeps hundreds of thousands of files; this costs no allocation per
// file, two per list, and hands the host one string to split.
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
    records_.push_back(Record{paths_.size(), size, mtime_ms});
    paths_.append(path);
    paths_.push_back('\0');
  }

  // Appends entries [first, first + count) of `other`, in order.
  void AppendRange(const ScanEntries& other, size_t first, size_t count) {
    if (count == 0) return;
    const size_t begin = other.path_offset(first);
    const size_t end = first + count < other.size() ? other.path_offset(first + count) : other.paths_.size();
    const size_t shift = paths_.size() - begin;
    paths_.append(other.paths_, begin, end - begin);
    for (size_t i = first; i < first + count; ++i) {
      Record record = other.records_[i];
      record.offset += shift;
      records_.push_back(record);
    }
  }

  // Empties the list, keeping its storage for reuse.
  void clear() {
    paths_.clear();
    records_.clear();
  }

  size_t size() const { return records_.size(); }
  // Bytes of storage held, used or not.
  size_t storage_bytes() const { return paths_.capacity() + records_.capacity() * sizeof(Record); }
  bool empty() const { return records_.empty(); }
  ScanEntry operator[](size_t i) const {
    const size_t end = i + 1 < records_.size() ? records_[i + 1].offset : paths_.size();
    const Record& record = records_[i];
    return ScanEntry{std::string_view(paths_).substr(record.offset, end - record.offset - 1), record.size,
                     record.mtime_ms};
  }
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

  // Every path followed by "\0", in order: "a.md\0docs/b.pdf\0".
  std::string_view joined_paths() const { return paths_; }
  // Where path `i` starts in joined_paths().
  size_t path_offset(size_t i) const { return records_[i].offset; }
  uint64_t size_of(size_t i) const { return records_[i].size; }
  double mtime_ms_of(size_t i) const { return records_[i].mtime_ms; }

 private:
  struct Record {
    size_t offset;
    uint64_t size;
    double mtime_ms;
  };
  std::string paths_;
  std::vector<Record> records_;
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
