/*
 * Words a failed image read as one line that joins the cause, the file and its folder with a hint
 * on where to start the program, and asks the system for the folder's name.
 */
#include "console/image_failure_note.h"

#include <unistd.h>

#include <cstring>
#include <vector>

namespace bbs {

std::string image_failure_note(const ImageRead& read, std::string_view name,
                               std::string_view directory) {
  const std::string file = std::string(name) + " in " + std::string(directory);
  std::string what;
  switch (read.failure) {
    case ImageFailure::none:
      // Returns at once, since leaving the switch would add the hint to a read that did not fail.
      return {};
    case ImageFailure::missing:
      what = "no " + file;
      break;
    case ImageFailure::directory:
      what = file + " is a directory, not a screen image";
      break;
    case ImageFailure::too_short:
      what = file + " is too short: " + std::to_string(read.file_length) +
             (read.file_length == 1 ? " byte" : " bytes") + " where " +
             std::to_string(read.length_needed) + " are needed";
      break;
    case ImageFailure::unreadable:
      what = file + " cannot be read: " + std::strerror(read.system_error);
      break;
  }
  return what + " (run it from the folder that holds " + std::string(name) + ", such as art/)";
}

std::string working_directory_name() {
  // The ending null takes one byte, so a name of up to 4095 bytes fits.
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "the working directory";
  return buffer.data();
}

}  // namespace bbs
