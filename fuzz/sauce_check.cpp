/*
 * Turns fuzz input into a file ending in a SAUCE record, then compares what the splitter reports
 * with the raw bytes. The same file is then read as art under two names, even when the record was
 * refused.
 */
#include "sauce_check.h"

#include <algorithm>
#include <vector>

#include "art/sauce.h"
#include "art_page_check.h"

namespace bbs::fuzz {

std::string sauce_failure(std::span<const std::uint8_t> input) {
  if (input.size() < kSauceBytes) return "";
  std::vector<std::uint8_t> file(input.begin() + kSauceBytes, input.end());
  file.insert(file.end(), input.begin(), input.begin() + kSauceBytes);
  // Stamped over whatever the input held, so a missing ID never ends the test early.
  std::copy_n("SAUCE", 5, file.end() - kSauceBytes);

  const SauceSplit split = split_sauce(file, "fuzz.bin");
  if (!split.error.empty()) {
    if (split.record) return "a record and an error";
    if (!split.error.starts_with("fuzz.bin: SAUCE "))
      return "an error naming no field: " + split.error;
  } else {
    if (!split.record) return "a record ending the file not read";
    const std::size_t comments = file[file.size() - kSauceBytes + 104];
    if (split.record->comments.size() != comments)
      return "comment lines not the Comments byte's count";
    // Two comment lines of 64 bytes take 5 + 128 = 133 bytes, the 5 being the "COMNT" ID.
    const std::size_t block = comments > 0 ? 5 + comments * kCommentLineBytes : 0;
    // Sizes are added, not subtracted from the file size, which could wrap below zero.
    if (split.art.data() != file.data() || split.art.size() + kSauceBytes + block > file.size()) {
      return "art that is not a start of the file before the record";
    }
    if (split.record->file_size > split.art.size()) return "a FileSize past the art accepted";
  }
  for (const char* name : {"fuzz.bin", "fuzz.ans"}) {
    if (std::string failure = art_page_failure(read_art(file, name), name); !failure.empty()) {
      return std::string(name) + ": " + failure;
    }
  }
  return "";
}

}  // namespace bbs::fuzz
