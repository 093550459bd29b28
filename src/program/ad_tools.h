// The sysop's tools: `--check FILE`, reading an ad or art file without playing it.
#pragma once

#include <string>

namespace bbs {

// --check's statuses: plays as drawn, plays with warnings, cannot play.
inline constexpr int kCheckPlays = 0;
inline constexpr int kCheckWarnings = 1;
inline constexpr int kCheckCannotPlay = 2;

// Reads `path` (an ad file when it ends in .toml, else a picture) and writes what it found on
// standard output, one finding a line, each naming where; returns the status.
int check_file(const std::string& path);

}  // namespace bbs
