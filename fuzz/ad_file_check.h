// The ad file reader under any text a sysop (or anyone who can write the ads' folder) might
// leave.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bbs::fuzz {

// The input is the ad file's text, read as though it lay in a folder holding a one-page screen
// image "p.bin". Returns a description of the first thing found wrong, or an empty string when
// all holds:
//   - the file gives an ad or an error line, never both or neither;
//   - an error line starts with the file's path;
//   - an ad is in its bounds: the window on the page, the prompt on rows 1 to 23 within its row,
//     the message 1 to 4096 characters, at most 24 credit lines of at most 80, times 0 to
//     60,000 ms, colours 0 to 15, a picture page;
//   - its marquee table has a frame for each step of the message through the window, every
//     frame's text inside the window and ending in its right-hand column.
std::string ad_file_failure(std::span<const std::uint8_t> input);

}  // namespace bbs::fuzz
