// What every art reader's result must hold, whatever file it was given: shared by the art fuzz
// checks.
#pragma once

#include <string>
#include <string_view>

#include "art/art_page.h"

namespace bbs::fuzz {

// Returns a description of the first thing found wrong with `read`, the result of reading a file
// named `file_name`, or an empty string when all holds:
//   - there is a page or an error, never both nor neither; the error names the file;
//   - the page's cells drawn are its cells that are not blank, its art size 0 or more;
//   - every finding names the file and says something, with no control byte in it;
//   - the page, with its bright backgrounds and palette, drawn by the renderer for SyncTERM, a
//     DEC terminal and an xterm in true colour, reaches each as glyphs and the renderer's own
//     sequences only;
//   - the page exported as .ANS reads back as the same cells (the characters a terminal acts
//     on as spaces) and the same bright backgrounds.
std::string art_page_failure(const ArtRead& read, std::string_view file_name);

}  // namespace bbs::fuzz
