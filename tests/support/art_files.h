// Art files made here for the tests: the shipped picture's page, and writers of .BIN, XBin and
// SAUCE records that say whatever a test needs them to, lies included.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "page/video_buffer.h"

namespace bbs::testing {

// The page of the shipped picture, art/plax.bin, read straight from its body.
VideoBuffer shipped_page();

// The page as .BIN: its cells' character and attribute bytes, row after row.
std::string bin_bytes(const VideoBuffer& page);

struct XbinOptions {
  bool compressed = false;
  bool palette = false;  // the text-mode colours' levels, colour 1 changed to 63, 0, 63
  int font_height = 0;   // 0: no font
  bool non_blink = false;
};

// The page as an XBin of 80 x 25, its body raw or compressed in runs that never cross a row.
std::string xbin_bytes(const VideoBuffer& page, const XbinOptions& options);

// A SAUCE record's fields as a test writes them, with no check against anything.
struct SauceFields {
  std::string title{}, author{}, group{}, date{}, font{};
  std::uint32_t file_size = 0;
  int data_type = 1, file_type = 1;
  int width = 80, lines = 25;
  int comment_count = 0;                     // the Comments byte
  std::vector<std::string> comment_lines{};  // the COMNT block written before the record, if any
  int flags = 0;
};

// Ctrl-Z, the COMNT block (when `comment_lines` has lines), then the 128-byte record.
std::string sauce_bytes(const SauceFields& fields);

std::span<const std::uint8_t> as_bytes(const std::string& text);

}  // namespace bbs::testing
