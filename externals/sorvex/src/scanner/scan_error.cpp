/*
 * Turns a system error number into the scan error handed to the caller: a search of a constant
 * table gives the kind name, and OsErrorText gives the message for the same number.
 */
#include <cerrno>

#include "common/os_error.h"
#include "scanner/scan_types.h"

namespace sorvex::scanner {

// The result is never null and points to a string literal, so it stays valid for the whole run and
// needs no freeing.
const char* ErrorKindName(int error_number) {
  // Compared one by one rather than with a switch: several names share a
  // number on some systems (EAGAIN/EWOULDBLOCK, ENOTSUP/EOPNOTSUPP).
  struct Row {
    int number;
    const char* name;
  };
  // Rows are tried from the top and the first equal number wins, so order matters only where two
  // rows share a number. Different numbers may share a name: EPERM and EACCES both give
  // "PermissionDenied".
  static constexpr Row kRows[] = {
      {EPERM, "PermissionDenied"},       {EACCES, "PermissionDenied"},
      {ENOENT, "NotFound"},              {EINTR, "Interrupted"},
      {E2BIG, "ArgumentListTooLong"},    {EDEADLK, "Deadlock"},
      {ENOMEM, "OutOfMemory"},           {EBUSY, "ResourceBusy"},
      {EEXIST, "AlreadyExists"},         {EXDEV, "CrossesDevices"},
      {ENOTDIR, "NotADirectory"},        {EISDIR, "IsADirectory"},
      {EINVAL, "InvalidInput"},          {ETXTBSY, "ExecutableFileBusy"},
      {EFBIG, "FileTooLarge"},           {ENOSPC, "StorageFull"},
      {ESPIPE, "NotSeekable"},           {EROFS, "ReadOnlyFilesystem"},
      {EMLINK, "TooManyLinks"},          {EPIPE, "BrokenPipe"},
      {EAGAIN, "WouldBlock"},            {EINPROGRESS, "InProgress"},
      {EADDRINUSE, "AddrInUse"},         {EADDRNOTAVAIL, "AddrNotAvailable"},
      {ENETDOWN, "NetworkDown"},         {ENETUNREACH, "NetworkUnreachable"},
      {ECONNABORTED, "ConnectionAborted"}, {ECONNRESET, "ConnectionReset"},
      {ENOTCONN, "NotConnected"},        {ETIMEDOUT, "TimedOut"},
      {ECONNREFUSED, "ConnectionRefused"}, {ELOOP, "FilesystemLoop"},
      {ENAMETOOLONG, "InvalidFilename"}, {EHOSTUNREACH, "HostUnreachable"},
      {ENOTEMPTY, "DirectoryNotEmpty"},  {EDQUOT, "QuotaExceeded"},
      {ESTALE, "StaleNetworkFileHandle"}, {ENOSYS, "Unsupported"},
      {EOPNOTSUPP, "Unsupported"},
  };
  for (const Row& row : kRows) {
    if (row.number == error_number) return row.name;
  }
  // Reached by a number without a row, such as EIO or 0.
  return "Uncategorized";
}

// Takes the number as an argument and does not read errno, so callers must save errno before
// another call can overwrite it.
ScanError ScanErrorFromErrno(int error_number, std::string path) {
  return ScanError{ErrorKindName(error_number), std::move(path), OsErrorText(error_number)};
}

}  // namespace sorvex::scanner
