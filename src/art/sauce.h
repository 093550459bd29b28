// The SAUCE record at the end of an art file, and its optional block of comment lines, checked
// against the file: none of its numbers is trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "art/art_page.h"

namespace bbs {

inline constexpr std::size_t kSauceBytes = 128;
inline constexpr std::size_t kCommentLineBytes = 64;

// A file split into its art and its SAUCE record.
struct SauceSplit {
  std::span<const std::uint8_t> art;  // the bytes before the record, its comments and the Ctrl-Z
  std::optional<SauceRecord> record;  // none when the file does not end in one
  std::string error;  // a record whose numbers do not fit the file: the field, named
};

// Finds the SAUCE record that ends `file`; `file_name` names the file in the error.
SauceSplit split_sauce(std::span<const std::uint8_t> file, std::string_view file_name);

}  // namespace bbs
