#include "console/error_messages.h"

#include <array>
#include <utility>

namespace bbs {

std::string_view error_message(int error_number) {
  static constexpr std::array<std::pair<int, std::string_view>, 12> kMessages = {{
      {5, "Illegal function call"},
      {7, "Out of memory"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {57, "Device I/O error"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
  }};
  for (const auto& [number, message] : kMessages) {
    if (number == error_number) return message;
  }
  return "Unprintable error";
}

}  // namespace bbs
