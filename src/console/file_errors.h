// The error numbers of the file operations, and how the system's own file errors map onto them.
#pragma once

namespace bbs {

inline constexpr int kOutOfMemory = 7;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kBadFileName = 64;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;

// The error number for `errno_value`, a failure of opening or reading a file; `otherwise` for an
// errno the table does not list (File not found on opening, Bad file mode on reading).
int file_error_number(int errno_value, int otherwise);

}  // namespace bbs
