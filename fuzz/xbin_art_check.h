// The XBin reader under any file that starts with the XBin identifier.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bbs::fuzz {

// Reads "XBIN" Ctrl-Z followed by `rest` as an XBin. Returns a description of the first thing
// found wrong, or an empty string when all holds:
//   - what every art read must hold (art_page_check.h);
//   - with no SAUCE record at the end: the page's art size is the header's width and height,
//     the palette is there exactly when the header says so, and the cells past the header's
//     width and height are blank;
//   - a raw body reads exactly when the file holds all of it (and the header's sizes and font
//     height are sound), its cells those of the body, row by row;
//   - the palette's levels are the file's 6-bit levels scaled to the nearest 8-bit ones.
std::string xbin_art_failure(std::span<const std::uint8_t> rest);

}  // namespace bbs::fuzz
