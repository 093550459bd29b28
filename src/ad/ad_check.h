// What `--check` says about an ad: the places where the ad's own parts cover the picture.
#pragma once

#include <string>
#include <vector>

#include "ad/advertisement.h"

namespace bbs {

// A cell of the picture that shows something: a glyph that is not blank, or a background
// other than black.
bool drawn(const Cell& cell);

// One warning a line, each naming where: the marquee's window and the prompt over drawn cells
// of the picture, which they hide while they are up. None for the built-in's picture, which
// is read only as the show draws it.
std::vector<std::string> ad_findings(const Advertisement& ad, const std::string& path);

}  // namespace bbs
