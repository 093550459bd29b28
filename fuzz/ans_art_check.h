// The .ANS reader under any file a sysop might be handed as art.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bbs::fuzz {

// Reads `file` as an .ANS. Returns a description of the first thing found wrong, or an empty
// string when all holds:
//   - what every art read must hold (art_page_check.h);
//   - a file that ends in no SAUCE record and starts with no other format's header always
//     reads, as .ANS;
//   - reading stops at the first Ctrl-Z: the same file with anything after it reads the same.
std::string ans_art_failure(std::span<const std::uint8_t> file);

}  // namespace bbs::fuzz
