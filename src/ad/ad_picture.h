// The pictures an ad file names: the page it shows, and the plain lines for callers who get
// plain lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "page/video_buffer.h"

namespace bbs {

struct PictureRead {
  std::optional<VideoBuffer> page;
  std::string error;  // when there is no page: what was wrong, naming the file
};

// Reads the picture at `path` into a page: a file in the show's screen-image format.
PictureRead read_ad_picture(const std::string& path);

struct PlainPictureRead {
  std::optional<std::vector<std::string>> lines;  // code page 437, at most 24, each 80 at most
  std::string error;
};

// Reads a plain-text picture: lines of code page 437 text ended by LF or CR LF, up to a Ctrl-Z;
// tabs as spaces to the next multiple of 8, other control bytes as blanks; lines past the 24th
// and columns past the 80th are cut.
PlainPictureRead read_plain_picture(const std::string& path);

}  // namespace bbs
