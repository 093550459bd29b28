// SAUCE records under any numbers: the record and its comments checked against the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bbs::fuzz {

// The first 128 bytes of `input` (its ID made "SAUCE") become the record at the end of a file
// whose art is the rest of `input`. Returns a description of the first thing found wrong, or
// an empty string when all holds:
//   - the record is refused with an error naming a SAUCE field, or read: its comment lines as
//     many as its Comments byte, its art a start of the file that ends before the record and
//     the COMNT block, its FileSize no more than the art;
//   - the file read as art, as a .BIN and as an .ANS, holds what every art read must hold
//     (art_page_check.h).
std::string sauce_failure(std::span<const std::uint8_t> input);

}  // namespace bbs::fuzz
