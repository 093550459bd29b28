// The page written out as an .ANS with a SAUCE record, for a board to show in its own menus as
// any art file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "art/art_page.h"

namespace bbs {

// The page as ANSI-BBS text (SGR 0, 1, 5, 30-37, 40-47; a row that reaches column 80 wraps, the
// others end in CR LF; blanks at a row's end left out), then Ctrl-Z and a SAUCE record: ANSI
// character art 80 x 25, the iCE flag from the page, `title` (its first 35 bytes), the author,
// group, date and font of the page's own SAUCE record if it had one. Reading it back gives the
// same page cell for cell, but for the characters a terminal acts on (NUL, BEL, BS, TAB, LF, CR,
// Ctrl-Z, ESC), which are written as spaces.
std::string export_ans(const ArtPage& page, std::string_view title);

// The byte an export writes for a cell's character: a space for one a terminal acts on.
std::uint8_t exported_character(std::uint8_t character);

}  // namespace bbs
