#include "art/plain_picture.h"

#include <algorithm>

#include "art/art_file.h"
#include "art/sauce.h"
#include "page/video_buffer.h"

namespace bbs {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kEndOfFile = 0x1A;

// The bytes after an escape that belong to its sequence: a control sequence's parameters and
// final byte, or the one byte of any other escape.
std::size_t escape_length(std::span<const std::uint8_t> text, std::size_t at) {
  std::size_t end = at + 1;
  if (end < text.size() && text[end] == '[') {
    ++end;
    while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x3F) ++end;
  }
  return std::min(text.size(), end + 1) - at;
}

void end_line(std::vector<std::string>& lines, std::string& line) {
  line.erase(line.find_last_not_of(' ') + 1);
  lines.push_back(std::move(line));
  line.clear();
}

}  // namespace

std::vector<std::string> read_plain_picture(std::span<const std::uint8_t> bytes) {
  const SauceSplit split = split_sauce(bytes, "");
  // A record whose numbers do not fit is still no text of the picture's.
  std::span<const std::uint8_t> text =
      split.error.empty() ? split.art : bytes.first(bytes.size() - kSauceBytes);
  text = text.first(
      static_cast<std::size_t>(std::find(text.begin(), text.end(), kEndOfFile) - text.begin()));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < text.size() && lines.size() < kRows;) {
    const std::uint8_t byte = text[at];
    if (byte == kEscape) {
      at += escape_length(text, at);
      continue;
    }
    ++at;
    if (byte == '\n') {
      end_line(lines, line);
    } else if (byte == '\r') {
      continue;
    } else if (byte == '\t') {
      line.append(8 - line.size() % 8, ' ');
    } else {
      line += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : ' ';
    }
    if (line.size() > kColumns) line.resize(kColumns);
  }
  if (!line.empty() && lines.size() < kRows) end_line(lines, line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

PlainPicture read_plain_picture_file(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::string error = read_art_bytes(path, bytes); !error.empty()) return {{}, error};
  return {read_plain_picture(bytes), {}};
}

}  // namespace bbs
