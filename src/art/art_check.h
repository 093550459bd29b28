// What a sysop is told about art before it is played: what the file is, what its SAUCE record
// says, what was skipped or cut, and what each terminal family will lose.
#pragma once

#include <string_view>
#include <vector>

#include "art/art_page.h"

namespace bbs {

// The lines for `page`, read from `file_name`: notes first (format, size, SAUCE fields, cells
// drawn), then the page's own findings, then a warning for each family that cannot show the art
// as drawn (bright backgrounds, the palette).
std::vector<ArtFinding> art_check_findings(const ArtPage& page, std::string_view file_name);

}  // namespace bbs
