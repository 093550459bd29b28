// The plain picture (.ASC) for callers who get plain lines: the file's text as lines of printable
// ASCII, to be printed as a teletype prints.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bbs {

struct PlainPicture {
  std::vector<std::string> lines;
  std::string error;  // the file could not be read: why, naming it
};

// The text of `bytes` up to its SAUCE record or first Ctrl-Z, a line per LF (a CR before it
// dropped), tabs to the next multiple of 8 columns, escape sequences left out and any byte that
// is not printable ASCII as a space; each line cut at 80 columns with its trailing blanks left
// out, the first 25 lines, the empty lines after the last left out.
std::vector<std::string> read_plain_picture(std::span<const std::uint8_t> bytes);

PlainPicture read_plain_picture_file(const std::string& path);

}  // namespace bbs
