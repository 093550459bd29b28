// An ad file: TOML naming the picture, the marquee, the prompt, the credits and the pauses,
// every key but `picture` defaulting to the built-in ad's value. Read whole before anything is
// shown, so an ad that cannot play is refused before a caller sees a byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ad/advertisement.h"

namespace bbs {

// Ad files and pictures larger than this are refused before they are read.
inline constexpr std::size_t kMaxAdFileBytes = 1024 * 1024;

// A place in an ad file, as its errors and findings name it.
struct AdPlace {
  int line = 0;     // 0: the file as a whole (a key missing)
  std::string key;  // "marquee.row"; empty for the file's syntax
};

struct AdRead {
  std::optional<Advertisement> ad;
  // When `ad` is empty: "FILE:LINE: key 'marquee.row': what is wrong".
  std::string error;
};

// Reads the ad file at `path`; the picture and the plain picture are read relative to its
// folder. The ad is named after the file, without its folder and extension.
AdRead read_ad_file(const std::string& path);

// Reads an ad from `text` as though it were the file at `path` (which names the ad and the
// folder its pictures are read from).
AdRead read_ad_text(std::string_view text, const std::string& path);

// The error line of a place in the file at `path`.
std::string ad_error_line(std::string_view path, const AdPlace& place, std::string_view what);

}  // namespace bbs
