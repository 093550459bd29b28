// The show's own screen-image format (as the shipped picture): the 7-byte header, then the
// page's bytes as display memory holds them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "art/art_page.h"

namespace bbs {

// The file starts with the header's kind marker (0xFD) and a text page's segment (0xB800 or
// 0xB000), and holds the body its header announces.
bool has_screen_image_header(std::span<const std::uint8_t> file);

// Places the body into `page` from its first cell; body bytes past the page are never shown (a
// finding says how many). A file shorter than its header or its body is an error naming
// `file_name`.
std::string read_screen_image_art(std::span<const std::uint8_t> file, std::string_view file_name,
                                  ArtPage& page);

}  // namespace bbs
