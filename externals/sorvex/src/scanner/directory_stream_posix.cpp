/*
 * Lists a directory through a DIR stream held in the state. Open must succeed before Next, which
 * passes the stream to readdir unchecked. Close nulls the pointer, so Open and the destructor can
 * call it repeatedly.
 */
#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "scanner/directory_stream.h"
#include "scanner/directory_stream_open.h"

namespace sorvex::scanner {

struct DirectoryStream::State {
  DIR* stream = nullptr;
};

DirectoryStream::DirectoryStream() : state_(std::make_unique<State>()) {}
DirectoryStream::~DirectoryStream() { Close(); }

int DirectoryStream::Open(int fd) {
  Close();
  const int stream_fd = OpenStreamDescriptor(fd);
  if (stream_fd < 0) return errno;
  state_->stream = fdopendir(stream_fd);
  if (state_->stream == nullptr) {
    // Saved first because close may overwrite errno; a failed fdopendir leaves the descriptor ours
    // to close.
    const int error = errno;
    close(stream_fd);
    return error;
  }
  return 0;
}

int DirectoryStream::SearchError() { return 0; }  // Open reopened "."

bool DirectoryStream::Next(Entry& entry, int& error) {
  // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  const struct dirent* raw = readdir(state_->stream);
  if (raw == nullptr) {
    error = errno;
    return false;
  }
  entry.name = std::string_view(raw->d_name);
  entry.type = raw->d_type;
  error = 0;
  return true;
}

void DirectoryStream::Close() {
  if (state_->stream != nullptr) closedir(state_->stream);
  state_->stream = nullptr;
}

}  // namespace sorvex::scanner
