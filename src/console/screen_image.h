// The screen image file: a memory image of the text page saved elsewhere and shipped beside the
// program, and the load that copies its body into display memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text_console.h"

namespace bbs {

// The 7-byte header that starts the file. Words are little-endian.
struct ImageHeader {
  std::uint8_t kind_marker = 0xFD;  // not examined: any value loads
  std::uint16_t segment = 0xB800;   // where the image was saved from; the caller names the
  std::uint16_t offset = 0;         // destination, so neither is used
  std::uint16_t body_length = 0;    // exactly this many body bytes are copied
  friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

// The file's layout: the header fields at these byte offsets, then `body_length` bytes of body
// (for the show one page of cells, 4000 bytes). Bytes after the body are never read.
struct ScreenImageFile {
  static constexpr std::size_t kMarkerAt = 0;
  static constexpr std::size_t kSegmentAt = 1;
  static constexpr std::size_t kOffsetAt = 3;
  static constexpr std::size_t kBodyLengthAt = 5;
  static constexpr std::size_t kHeaderBytes = 7;
  static constexpr std::size_t kBodyAt = kHeaderBytes;
};

using HeaderBytes = std::array<std::uint8_t, ScreenImageFile::kHeaderBytes>;

ImageHeader decode_image_header(const HeaderBytes& bytes);

// What kept an image from being read whole, in the terms the note after the report uses.
enum class ImageFailure {
  none,
  missing,     // no file by that name
  directory,   // the name is a directory
  too_short,   // the file ends before the header or the body it announces
  unreadable,  // opening or reading it failed for another reason (system_error says which)
};

// What reading an image into display memory came to.
struct ImageRead {
  int error_number = 0;          // 0 when the whole body was read; otherwise the error to report
  std::size_t bytes_placed = 0;  // body bytes stored in display memory, from the destination on
  ImageFailure failure = ImageFailure::none;
  int system_error = 0;           // unreadable: the errno of the failed open or read
  std::size_t file_length = 0;    // too_short: the bytes the file held
  std::size_t length_needed = 0;  // too_short: the header's bytes and the body's it announces
};

// Reads the image file `name` of the working directory (found without regard to letter case)
// and stores its body in `memory` from byte `destination_offset` on: the page first, then the
// hidden pages. Body bytes past the end of display memory are read and dropped. On a failure
// the bytes already stored stay. The file is closed before this returns.
ImageRead read_memory_image(DisplayMemory& memory, std::string_view name,
                            std::size_t destination_offset);

// The show's image load: the body into the console's display memory, shown in one update;
// any failure ends the program through the error report, with a note that says what was wrong
// with which file in which directory. The cursor and colours stay as they are.
void load_memory_image(TextConsole& console, std::string_view name, std::size_t destination_offset);

}  // namespace bbs
