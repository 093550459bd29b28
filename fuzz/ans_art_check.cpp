/*
 * Reads the bytes once and checks the result; then, for a file that has to read, cuts it after its
 * first Ctrl-Z, adds other bytes and compares the two pages.
 */
#include "ans_art_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "art_page_check.h"

namespace bbs::fuzz {

std::string ans_art_failure(std::span<const std::uint8_t> file) {
  constexpr std::string_view kName = "fuzz.ans";
  const ArtRead read = read_art(file, kName);
  if (std::string failure = art_page_failure(read, kName); !failure.empty()) return failure;

  // The size is tested first, so that the last 128 bytes exist.
  const bool sauce =
      file.size() >= 128 && std::memcmp(file.data() + file.size() - 128, "SAUCE", 5) == 0;
  const bool other_header =
      !file.empty() &&
      (file[0] == 0xFD || (file.size() >= 5 && std::memcmp(file.data(), "XBIN\x1A", 5) == 0));
  // Such a file may be refused or read as another format, so the checks below do not apply.
  if (sauce || other_header) return "";
  if (!read.page) return "an .ANS with no SAUCE record refused: " + read.error;
  if (read.page->format != ArtFormat::ans) return "an .ANS read as another format";

  const auto end = std::find(file.begin(), file.end(), std::uint8_t{0x1A});
  if (end == file.end()) return "";
  // The Ctrl-Z itself is kept: it is what must stop the reading.
  std::vector<std::uint8_t> longer(file.begin(), end + 1);
  // Bytes that draw, then a record's length of them, so that the file cannot end in a SAUCE one.
  longer.insert(longer.end(), {'\x1b', '[', '2', 'J', 'X', 'Y'});
  longer.insert(longer.end(), 128, 'x');
  const ArtRead again = read_art(longer, kName);
  if (!again.page || !(again.page->cells == read.page->cells)) {
    return "bytes after the Ctrl-Z change the page";
  }
  return "";
}

}  // namespace bbs::fuzz
