/*
 * Decides which reader a file's bytes go to and returns either a finished page or an error.
 * read_art checks the size and splits off the SAUCE record; when that names a data type, it
 * chooses the reader, otherwise read_by_extension tries the headers and then the file name's
 * extension. Both paths fill one ArtPage and move it into the result as their last step, so
 * nothing may use it afterwards. For the readers that return a string, an empty one means success.
 */
#include <algorithm>
#include <cctype>

#include "art/ans_reader.h"
#include "art/art_canvas.h"
#include "art/art_file.h"
#include "art/art_page.h"
#include "art/bin_reader.h"
#include "art/sauce.h"
#include "art/screen_image_art.h"
#include "art/xbin_reader.h"
#include "host/printable_text.h"

namespace bbs {
namespace {

// SAUCE data types and the character file types.
constexpr int kNoDataType = 0, kCharacter = 1, kBinaryText = 5, kXBin = 6;
constexpr int kAsciiFile = 0, kAnsiFile = 1, kAnsiAnimation = 2;

std::string lower_extension(std::string_view file_name) {
  // The directories are cut off first, so a dot in them is not taken for the extension:
  // "art.d/logo" gives "", "art.d/LOGO.ANS" gives "ans".
  const std::size_t slash = file_name.find_last_of('/');
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(base.substr(dot + 1));
  // The cast matters where char is signed: std::tolower is undefined for negative values other
  // than EOF, and bytes above 127 would be negative.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// A font whose glyphs are code page 437's as every BBS terminal has them.
bool code_page_437_font(std::string_view font) {
  for (std::string_view plain : {"IBM VGA", "IBM VGA50", "IBM VGA25G", "IBM EGA", "IBM EGA43"}) {
    // "IBM VGA" and "IBM VGA 437" both pass, while "IBM VGA 850" does not.
    if (font == plain || font == std::string(plain) + " 437") return true;
  }
  return font.empty();
}

// What the SAUCE record says that the page cannot keep, or that differs from the art.
void note_sauce(const SauceRecord& sauce, std::size_t art_bytes, std::string_view name,
                ArtPage& page) {
  // A FileSize of 0 is taken as not given. A record that says 1000 when there are 1200 bytes of
  // art is reported.
  if (sauce.file_size != 0 && sauce.file_size < art_bytes) {
    add_finding(page, name, "SAUCE FileSize",
                "says " + std::to_string(sauce.file_size) + " bytes of art, the file holds " +
                    std::to_string(art_bytes) + ": all are read");
  }
  if (!code_page_437_font(sauce.font)) {
    page.font = sauce.font;
    add_finding(page, name, "SAUCE TInfoS",
                "drawn in the font \"" + printable_text(sauce.font, kInTheLog) +
                    "\", which is not sent: callers see code page 437 in their terminal's font");
  }
}

ArtRead failed(std::string error) {
  return ArtRead{std::nullopt, std::move(error)};
}

ArtRead read_by_extension(std::span<const std::uint8_t> file, std::span<const std::uint8_t> art,
                          std::string_view file_name, const std::string& name, ArtPage& page) {
  // Looked for in the whole file and ahead of the extension, so an XBin named logo.ans is still
  // read as XBin.
  if (has_xbin_header(file)) {
    page.format = ArtFormat::xbin;
    if (std::string error = read_xbin(art, name, page); !error.empty()) return failed(error);
    return ArtRead{std::move(page), {}};
  }
  // Tried only when there is no SAUCE record at all, not even one without a data type; the reader
  // gets the whole file instead of `art`.
  if (!page.sauce && has_screen_image_header(file)) {
    page.format = ArtFormat::screen_image;
    if (std::string error = read_screen_image_art(file, name, page); !error.empty()) {
      return failed(error);
    }
    return ArtRead{std::move(page), {}};
  }
  const std::string extension = lower_extension(file_name);
  if (extension == "ans" || extension == "asc" || extension == "txt" || extension == "nfo" ||
      extension == "diz") {
    // Plain text goes through the same reader as ANSI art; only the recorded format differs.
    page.format = extension == "ans" ? ArtFormat::ans : ArtFormat::asc;
    read_ans(art, kColumns, name, page);
    return ArtRead{std::move(page), {}};
  }
  if (extension == "bin") {
    page.format = ArtFormat::bin;
    if (std::string error = read_bin(art, kColumns, name, page); !error.empty())
      return failed(error);
    return ArtRead{std::move(page), {}};
  }
  if (extension == "xb")
    return failed(name + ": no XBin header (\"XBIN\" and Ctrl-Z) at its start");
  return failed(name +
                ": not art bbs-ad reads: .ANS, .BIN, .XB, .ASC or its own screen image, told by "
                "a SAUCE record, a header or the file's extension");
}

}  // namespace

ArtRead read_art(std::span<const std::uint8_t> bytes, std::string_view file_name) {
  const std::string name = printable_text(file_name);
  if (bytes.size() > kArtFileLimit) {
    return failed(name + ": " + std::to_string(bytes.size()) +
                  " bytes, more than the 1 MiB art may have");
  }
  SauceSplit split = split_sauce(bytes, name);
  if (!split.error.empty()) return failed(split.error);

  ArtPage page;
  page.file_bytes = bytes.size();
  page.sauce = split.record;
  const std::span<const std::uint8_t> art = split.art;
  // DataType 0 leaves the format open, so such a file is judged by header and extension, like one
  // with no record.
  if (!page.sauce || page.sauce->data_type == kNoDataType) {
    return read_by_extension(bytes, art, file_name, name, page);
  }
  // Refers into `page`, so it may be used only until the page is moved into a result.
  const SauceRecord& sauce = *page.sauce;
  note_sauce(sauce, art.size(), name, page);
  switch (sauce.data_type) {
    case kCharacter:
      if (sauce.file_type != kAsciiFile && sauce.file_type != kAnsiFile &&
          sauce.file_type != kAnsiAnimation) {
        return failed(name + ": SAUCE FileType " + std::to_string(sauce.file_type) +
                      " of character art is not ASCII or ANSI, which is all bbs-ad reads");
      }
      page.format = sauce.file_type == kAsciiFile ? ArtFormat::asc : ArtFormat::ans;
      page.bright_backgrounds = sauce.ice_colours;
      // A narrower width is raised to 80: 0 or 40 wraps at 80, while 132 wraps at 132.
      read_ans(art, std::max(kColumns, sauce.width), name, page);
      return ArtRead{std::move(page), {}};
    case kBinaryText: {
      page.format = ArtFormat::bin;
      page.bright_backgrounds = sauce.ice_colours;
      // FileType 40 gives 80 columns, FileType 80 gives 160.
      const int width = sauce.file_type * 2;
      if (width == 0) return failed(name + ": SAUCE FileType 0 gives BinaryText a width of 0");
      if (std::string error = read_bin(art, width, name, page); !error.empty()) {
        return failed(error + " (the width is SAUCE FileType x 2)");
      }
      return ArtRead{std::move(page), {}};
    }
    case kXBin:
      // The record's claim is checked against the content before read_xbin gets the bytes.
      if (!has_xbin_header(bytes)) {
        return failed(name +
                      ": SAUCE DataType says XBin, but there is no XBin header at its start");
      }
      page.format = ArtFormat::xbin;
      if (std::string error = read_xbin(art, name, page); !error.empty()) return failed(error);
      return ArtRead{std::move(page), {}};
    default:
      return failed(name + ": SAUCE DataType " + std::to_string(sauce.data_type) +
                    " is not text art (character, BinaryText or XBin)");
  }
}

ArtRead read_art_file(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::string error = read_art_bytes(path, bytes); !error.empty()) return failed(error);
  // The path serves as the file name, so its extension can still decide the format.
  return read_art(bytes, path);
}

}  // namespace bbs
