// A directory stream: the entries of one directory, read from a
// descriptor, with their type field, in the order the system returns them.
//
// A directory that can be listed but not searched fails: at Open where the
// stream reopens ".", and through SearchError where it reads the caller's
// descriptor as it is. The caller keeps owning its descriptor and closes it
// after the stream.
//
// One implementation is chosen by the build: directory_stream_linux.cpp
// reads the caller's descriptor with getdents64 into a buffer the stream
// keeps between directories (and skips the read that could only return
// the end, see there); directory_stream_posix.cpp takes a fresh
// descriptor ("." reopened relative to the caller's, a duplicate when "."
// is gone) for opendir/readdir, which own it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace sorvex::scanner {

class DirectoryStream {
 public:
  struct Entry {
    std::string_view name;  // a NUL follows it; valid until the next call
    unsigned char type;     // DT_DIR, DT_REG, DT_LNK, ..., DT_UNKNOWN
  };

  DirectoryStream();
  ~DirectoryStream();
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  // Opens the stream on the directory of `fd`. Returns 0, or the system
  // error number. A stream still open is closed first.
  int Open(int fd);

  // 0 when the open stream's directory can be searched (names looked up in
  // it), else the error number reopening "." gives. A system call where
  // Open did not reopen "." (so a caller that looks names up anyway asks
  // only when none of them succeeded); free elsewhere.
  int SearchError();

  // The next entry ("." and ".." included). Returns false at the end of
  // the directory, with `error` 0, or when reading fails, with `error` set.
  bool Next(Entry& entry, int& error);

  // Closes the stream (nothing when it is not open).
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sorvex::scanner
