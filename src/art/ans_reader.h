// .ANS art: code page 437 text with the ANSI-BBS sequences art editors write, drawn into the page
// as a terminal that wraps at once would draw it. Every other sequence is skipped and counted.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "art/art_page.h"

namespace bbs {

// Draws `art` (the file's bytes before its SAUCE record) into `page`, starting from blanks at the
// top-left corner with the pen reset; the art ends at its first Ctrl-Z. `width` is the column a
// glyph wraps after (80, or the SAUCE width of wider art, whose columns past 80 are cut). Adds a
// finding for each kind of sequence skipped and for what was cut, naming `file_name`.
void read_ans(std::span<const std::uint8_t> art, int width, std::string_view file_name,
              ArtPage& page);

}  // namespace bbs
