// The sysop's tools: `--check FILE`, reading an ad or art file without playing it, and
// `--export-ans FILE`, writing an ad's page as an .ANS art file.
#pragma once

#include <optional>
#include <string>

namespace bbs {

// --check's statuses: plays as drawn, plays with warnings, cannot play.
inline constexpr int kCheckPlays = 0;
inline constexpr int kCheckWarnings = 1;
inline constexpr int kCheckCannotPlay = 2;

// Reads `path` (an ad file when it ends in .toml, else art) and writes what it found on
// standard output, one finding a line, each naming where; returns the status.
int check_file(const std::string& path);

// Writes the page of the ad `ad_path` names (none: the built-in ad, its picture read from the
// working directory) to `path` as an .ANS with a SAUCE record titled from the ad. Returns 0, or
// 2 after one line on standard error when the ad or its picture cannot be read or the file
// cannot be written.
int export_ans_file(const std::string& path, const std::optional<std::string>& ad_path);

}  // namespace bbs
