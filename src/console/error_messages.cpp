/*
 * Turns an error number into its fixed text by searching a small constant table from the top, with
 * one shared text for unlisted numbers.
 */
#include "console/error_messages.h"

#include <array>
#include <utility>

namespace bbs {

std::string_view error_message(int error_number) {
  // The size must equal the number of rows: a spare entry would hold number 0 and an empty
  // message, and 0 would match it.
  static constexpr std::array<std::pair<int, std::string_view>, 12> kMessages = {{
      {kIllegalFunctionCall, "Illegal function call"},
      {kOutOfMemory, "Out of memory"},
      {kFileNotFound, "File not found"},
      {kBadFileMode, "Bad file mode"},
      {kDeviceIoError, "Device I/O error"},
      {kInputPastEndOfFile, "Input past end of file"},
      {kBadFileName, "Bad file name"},
      {kDeviceUnavailable, "Device unavailable"},
      {kPermissionDenied, "Permission denied"},
      {kDiskNotReady, "Disk not ready"},
      {kDiskMediaError, "Disk-media error"},
      {kPathFileAccessError, "Path/File access error"},
  }};
  for (const auto& [number, message] : kMessages) {
    if (number == error_number) return message;
  }
  return "Unprintable error";
}

}  // namespace bbs
