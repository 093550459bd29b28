#include "console/file_errors.h"

#include <array>
#include <cerrno>
#include <utility>

#include "console/error_messages.h"

namespace bbs {

int file_error_number(int errno_value, int otherwise) {
  // Each errno the system gives for opening or reading a file, against the error it stands for.
  // EACCES and EPERM are refusals by the file's own permissions, not by another program holding
  // it, so they are access errors (75); 70 is kept for a medium that cannot be written and for a
  // file held busy or locked by another program.
  static constexpr std::array<std::pair<int, int>, 20> kTable = {{
      {ENOENT, kFileNotFound},         // no such file
      {ENOTDIR, kFileNotFound},        // a part of the path is not a directory
      {ELOOP, kFileNotFound},          // symbolic links that never reach a file
      {EMFILE, kFileNotFound},         // no free file handle in this program
      {ENFILE, kFileNotFound},         // no free file handle in the system
      {ENOMEM, kOutOfMemory},          // no memory for the open-file record
      {EIO, kDeviceIoError},           // a fault reported by the disk
      {ESTALE, kDeviceIoError},        // a network file gone from under its handle
      {ENAMETOOLONG, kBadFileName},    // the system refuses the name as too long
      {ENXIO, kDeviceUnavailable},     // the unit does not exist
      {ENODEV, kDeviceUnavailable},    // no device behind the file
      {EROFS, kPermissionDenied},      // write-protected medium
      {ETXTBSY, kPermissionDenied},    // held against us by another program
      {EAGAIN, kPermissionDenied},     // a lock another program holds
      {EBUSY, kPermissionDenied},      // the device is held busy
      {EACCES, kPathFileAccessError},  // refused by the file's permissions
      {EPERM, kPathFileAccessError},   // refused by the system's rules for the file
      {EISDIR, kPathFileAccessError},  // the name is a directory
      {ENOMEDIUM, kDiskNotReady},      // no medium in the drive
      {EMEDIUMTYPE, kDiskMediaError},  // a medium the drive cannot read
  }};
  for (const auto& [error, number] : kTable) {
    if (error == errno_value) return number;
  }
  return otherwise;
}

}  // namespace bbs
