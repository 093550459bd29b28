// .BIN art (BinaryText): character and attribute pairs, row after row, with no header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "art/art_page.h"

namespace bbs {

// Places `art`'s pairs into `page` in rows of `width` cells (the SAUCE width, 80 without SAUCE).
// Returns an error naming `file_name` when not even one row fits the file; a last row cut short
// and what did not fit the page are findings.
std::string read_bin(std::span<const std::uint8_t> art, int width, std::string_view file_name,
                     ArtPage& page);

}  // namespace bbs
