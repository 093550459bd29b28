// The screen image load under arbitrary file contents: the loader reads any file as the picture
// and the renderer draws whatever page it leaves.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bbs::fuzz {

// Writes `file` out as the picture file and loads it into display memory, at offset 0 when its
// first byte is the usual kind marker 0xFD and at an offset taken from that byte otherwise, then
// draws the page in every colour mode. Returns a description of the first thing found wrong, or
// an empty string when all holds:
//   - the error number and the count of bytes placed are the ones the file's length and the body
//     length in its header call for (a file shorter than its header, or a body shorter than the
//     header says, is Bad file mode, 54);
//   - display memory holds the file's body bytes from the offset on, as far as they go and fit,
//     and every other byte as it was;
//   - the file is closed again;
//   - the page reaches the terminal as glyphs and the renderer's own sequences only.
std::string screen_image_failure(std::span<const std::uint8_t> file);

}  // namespace bbs::fuzz
