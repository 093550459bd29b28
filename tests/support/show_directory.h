// A working directory holding the shipped picture, as `make run` plays the show from, and the
// page that picture fills the screen with.
#pragma once

#include <filesystem>

#include "page/video_buffer.h"
#include "support/temp_dir.h"

namespace bbs::testing {

inline const std::filesystem::path kShippedPicture =
    std::filesystem::path(BBS_AD_SOURCE_DIR) / "art" / "plax.bin";

struct ShowDirectory {
  TempDir dir;
  ShowDirectory();
  const std::filesystem::path& path() const { return dir.path(); }
};

// The page the shipped picture's body fills the cleared screen with (blank 0x07 cells where
// the body ends early).
VideoBuffer shipped_picture_page();

}  // namespace bbs::testing
