/*
 * Turns the files an ad names into a screen page or a list of plain lines. Both readers first ask
 * one shared check for a reason to refuse, and open the file only when there is none. A failure
 * comes back as text that begins with the path, with the page or the lines left unset.
 */
#include "ad/ad_picture.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "ad/ad_file.h"
#include "console/screen_image.h"

namespace bbs {
namespace {

// What keeps the file at `path` from being read at all: missing, not a regular file, too large.
std::string unreadable_because(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return path + ": not a regular file";
  // Exactly 1,048,576 bytes still passes.
  if (static_cast<std::size_t>(status.st_size) > kMaxAdFileBytes) {
    return path + ": " + std::to_string(status.st_size) +
           " bytes, over the 1 MiB a picture may take";
  }
  // Empty means nothing stands in the way; both readers test for that.
  return {};
}

}  // namespace

PictureRead read_ad_picture(const std::string& path) {
  PictureRead result;
  result.error = unreadable_because(path);
  if (!result.error.empty()) return result;
  const auto memory = std::make_unique<DisplayMemory>();
  const ImageRead read = read_memory_image(*memory, path, 0);
  switch (read.failure) {
    case ImageFailure::none:
      // Copied out, as `memory` is freed on return.
      result.page = memory->page;
      break;
    case ImageFailure::too_short:
      result.error = path + ": " + std::to_string(read.file_length) + " bytes, short of the " +
                     std::to_string(read.length_needed) + " its screen-image header announces";
      break;
    case ImageFailure::missing:
    case ImageFailure::directory:
    case ImageFailure::unreadable:
      result.error = path + ": " + std::strerror(read.system_error);
      break;
  }
  return result;
}

PlainPictureRead read_plain_picture(const std::string& path) {
  PlainPictureRead result;
  result.error = unreadable_because(path);
  if (!result.error.empty()) return result;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    result.error = path + ": " + std::strerror(errno);
    return result;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines(1);
  for (const char c : bytes) {
    if (c == '\x1A') break;
    if (c == '\n') {
      // The 24th line's end stops the reading, so a 25th is not begun.
      if (lines.size() == static_cast<std::size_t>(kRows - 1)) break;
      lines.emplace_back();
      continue;
    }
    std::string& line = lines.back();
    if (c == '\r') continue;
    if (c == '\t') {
      // One space at least, then on to the stop: length 3 grows to 8, and 8 to 16.
      do line += ' ';
      while (line.size() % 8 != 0);
    } else {
      line += static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ? ' ' : c;
    }
    // Cut after each byte, so a tab at length 80 makes 88 and is brought straight back.
    if (line.size() > static_cast<std::size_t>(kColumns)) line.resize(kColumns);
  }
  // A last line end ends the last line; it starts none.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  // An empty file gives an empty list, not a missing one, and no error.
  result.lines = std::move(lines);
  return result;
}

}  // namespace bbs
