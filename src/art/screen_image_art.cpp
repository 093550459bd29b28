/*
 * Recognises a saved text screen by its header and copies its body straight into a page's cells.
 * has_screen_image_header is the strict test, looking at marker, segment and length;
 * read_screen_image_art checks the lengths alone, so a file with another marker or segment is
 * still read if it is long enough.
 */
#include "art/screen_image_art.h"

#include <algorithm>
#include <cstring>

#include "art/art_canvas.h"
#include "console/screen_image.h"

namespace bbs {
namespace {

constexpr std::uint8_t kKindMarker = 0xFD;
// The text pages an image is saved from: the segment tells a screen image from other art that
// happens to start with the marker's byte.
constexpr std::uint16_t kColourTextSegment = 0xB800;
constexpr std::uint16_t kMonochromeTextSegment = 0xB000;

// Copies without a bounds check, so callers compare the file's size with the header's first.
ImageHeader header_of(std::span<const std::uint8_t> file) {
  HeaderBytes bytes{};
  std::copy_n(file.begin(), bytes.size(), bytes.begin());
  return decode_image_header(bytes);
}

}  // namespace

// The size test comes first because the marker and header reads rely on it. Bytes after the
// announced body are allowed.
bool has_screen_image_header(std::span<const std::uint8_t> file) {
  if (file.size() < ScreenImageFile::kHeaderBytes || file[0] != kKindMarker) return false;
  const ImageHeader header = header_of(file);
  return (header.segment == kColourTextSegment || header.segment == kMonochromeTextSegment) &&
         file.size() >= ScreenImageFile::kBodyAt + header.body_length;
}

std::string read_screen_image_art(std::span<const std::uint8_t> file, std::string_view file_name,
                                  ArtPage& page) {
  if (file.size() < ScreenImageFile::kHeaderBytes) {
    return std::string(file_name) + ": a screen image needs its 7-byte header, the file holds " +
           std::to_string(file.size()) + " bytes";
  }
  const std::size_t length = header_of(file).body_length;
  const std::size_t held = file.size() - ScreenImageFile::kBodyAt;
  if (held < length) {
    return std::string(file_name) + ": the screen image's header announces a body of " +
           std::to_string(length) + " bytes, the file holds " + std::to_string(held);
  }
  // The body is display memory's bytes: character, attribute, character, ...
  const std::size_t placed = std::min(length, kPageBytes);
  // A raw copy, which relies on a cell being laid out as its character byte followed by its
  // attribute byte. A short body leaves the page's remaining cells as they were.
  std::memcpy(page.cells.cells.data(), file.data() + ScreenImageFile::kBodyAt, placed);
  ArtCanvas canvas{page};
  canvas.widest = kColumns;
  // Rounded up so that a partly filled row counts: 161 bytes make 2 rows, 4000 make 25, and an
  // empty body makes 0.
  canvas.tallest =
      static_cast<int>(std::min<std::size_t>((placed + kColumns * 2 - 1) / (kColumns * 2), kRows));
  // An overlong body is a finding and not an error: 4002 bytes announced gives a finding of 2.
  if (length > kPageBytes) {
    add_finding(
        page, file_name, "body",
        std::to_string(length - kPageBytes) + " bytes past the page's 4000 are never shown");
  }
  finish_canvas(canvas, file_name);
  return {};
}

}  // namespace bbs
