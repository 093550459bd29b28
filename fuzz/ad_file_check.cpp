/*
 * Reads the input as an ad file's text and, if an ad comes out, tests its fields against their
 * bounds, then the marquee built from it. The fields come first because the expected frames are
 * worked out from the window and the message. The picture's folder is made at the first input and
 * shared by those after it.
 */
#include "ad_file_check.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "ad/ad_file.h"
#include "show/marquee.h"

namespace bbs::fuzz {
namespace {

// A folder made once for the whole run, holding the picture the inputs may name.
const std::filesystem::path& ad_folder() {
  static const std::filesystem::path folder = [] {
    // mkdtemp writes the real name over the X's, so it needs a string it may change.
    std::string name = (std::filesystem::temp_directory_path() / "bbs-ad-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) return std::filesystem::path("/nonexistent");
    std::ofstream picture(std::filesystem::path(name) / "p.bin", std::ios::binary);
    // Listed byte by byte, because a string built from a plain literal would end at its first
    // zero.
    std::string bytes = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};
    for (int cell = 0; cell < kRows * kColumns; ++cell) bytes += "#\x1B";
    picture << bytes;
    return std::filesystem::path(name);
  }();
  return folder;
}

bool in(int value, int low, int high) {
  return value >= low && value <= high;
}

std::string ad_failure(const Advertisement& ad) {
  const AdMarquee& m = ad.marquee;
  if (!in(m.row, 1, kRows) || !in(m.left, 1, kColumns) || !in(m.right, m.left, kColumns)) {
    return "the window lies off the page";
  }
  if (m.message.empty() || m.message.size() > kMaxMarqueeMessage) return "a message's length";
  const AdPrompt& p = ad.prompt;
  // A prompt of 11 characters at column 70 ends in column 80 and fits; one of 12 does not.
  if (!in(p.row, 1, kScrollRows - 1) || !in(p.column, 1, kColumns) ||
      p.column + static_cast<int>(p.text.size()) - 1 > kColumns) {
    return "the prompt does not fit its row";
  }
  if (ad.credits.lines.size() > static_cast<std::size_t>(kMaxCreditLines)) return "credit lines";
  for (const std::string& line : ad.credits.lines) {
    if (line.size() > static_cast<std::size_t>(kColumns)) return "a credit line past its row";
  }
  for (const int ms : {m.frame_ms, ad.pauses.opening_ms, ad.pauses.closing_ms}) {
    if (!in(ms, 0, kMaxMilliseconds)) return "a time out of range";
  }
  for (const int colour : {m.colour, p.colour, ad.credits.colour}) {
    if (!in(colour, 0, 15)) return "a colour out of range";
  }
  if (!ad.picture.art) return "an ad with no picture";

  const MarqueeTable table(m);
  const std::size_t width = static_cast<std::size_t>(m.right - m.left + 1);
  // A 10-column window and a 5-character message take 10 - 1 + 5 = 14 frames.
  if (table.frames.size() != width - 1 + m.message.size()) return "the marquee's frame count";
  for (const MarqueeFrame& frame : table.frames) {
    if (frame.text.empty() || frame.start_column < m.left ||
        frame.start_column + static_cast<int>(frame.text.size()) - 1 != m.right) {
      return "a marquee frame outside its window";
    }
  }
  return {};
}

}  // namespace

std::string ad_file_failure(std::span<const std::uint8_t> input) {
  // Nothing is written here: the path gives the reader its folder and the name for its error
  // lines.
  const std::string path = (ad_folder() / "fuzz.toml").string();
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const AdRead read = read_ad_text(text, path);
  // The two sides are equal in both bad cases: true for an ad with an error, false for neither.
  if (read.ad.has_value() == !read.error.empty()) return "an ad and an error, or neither";
  if (!read.ad) {
    if (!read.error.starts_with(path)) return "an error line that does not name the file";
    return {};
  }
  return ad_failure(*read.ad);
}

}  // namespace bbs::fuzz
