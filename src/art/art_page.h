// Art a sysop has, read into the page: an .ANS, a .BIN, an XBin or the show's own screen image
// becomes the page's cells, with what the file said about itself (its SAUCE record, XBin's
// palette) and what could not be kept. No byte of an art file reaches a caller as it stands: the
// renderer draws the page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "page/rgb.h"
#include "page/video_buffer.h"

namespace bbs {

enum class ArtFormat { screen_image, ans, bin, xbin, asc };

// The SAUCE record at a file's end, as checked against the file. Texts are the file's code page
// 437 bytes with the padding (spaces, NULs) taken off the end.
struct SauceRecord {
  std::string title, author, group;
  std::string date;  // CCYYMMDD as written
  std::string font;  // TInfoS: the font the art was drawn in, "" when none is named
  int data_type = 0, file_type = 0;
  int width = 0, lines = 0;  // TInfo1 and TInfo2 (for BinaryText the width is FileType x 2)
  std::uint32_t file_size = 0;
  bool ice_colours = false;  // TFlags bit 0: attribute bit 7 is a bright background
  int letter_spacing = 0;    // TFlags bits 1-2: 0 not said, 1 eight pixels, 2 nine, 3 invalid
  int aspect_ratio = 0;      // TFlags bits 3-4: 0 not said, 1 stretched, 2 square, 3 invalid
  std::vector<std::string> comments;
};

// One line for a person: where in the file, and what was found. A warning means the art does not
// play as drawn; a note only says what the art is.
struct ArtFinding {
  std::string where;
  std::string text;
  bool blocks_play = false;
  bool warning = true;
};

struct ArtPage {
  VideoBuffer cells;                // 80 x 25, blanks (0x20, 0x07) where nothing is drawn
  bool bright_backgrounds = false;  // iCE colours: attribute bit 7 is a bright background
  std::optional<std::array<Rgb, 16>> palette;  // XBin's exact colours
  std::optional<SauceRecord> sauce;
  ArtFormat format = ArtFormat::ans;
  int cells_drawn = 0;  // cells of the page an art file put a glyph or colour in
  int art_width = 0;    // the art's own size, before what did not fit the page was cut
  int art_height = 0;
  std::size_t file_bytes = 0;
  std::string font;                  // a font the file carries or names that is not sent
  std::vector<ArtFinding> findings;  // sequences skipped (counted), what was cut, the font
};

// A page, or a named, clear error that says why there is none.
struct ArtRead {
  std::optional<ArtPage> page;
  std::string error;
};

// Files larger than this are refused before they are read.
inline constexpr std::size_t kArtFileLimit = 1024 * 1024;

// Reads `bytes` as art, its format told by content first (a SAUCE record's data and file type,
// the XBin header, the screen-image header), then by the extension of `file_name`, which also
// names the file in findings and errors.
ArtRead read_art(std::span<const std::uint8_t> bytes, std::string_view file_name);

// Reads the file at `path` as art; a file over kArtFileLimit, a directory or one that cannot be
// read is an error.
ArtRead read_art_file(const std::string& path);

}  // namespace bbs
