/*
 * Splits an art file held in memory into the bytes to draw and the decoded record behind them.
 * split_sauce works backwards from the end of the file: the fixed-size record, then the comment
 * block whose length the record gives, then the Ctrl-Z, with `before` shrinking at each step. The
 * art is narrowed and the record handed over only after the checks have passed. The art is a view
 * into the caller's bytes, so those must outlive the result, while the record's texts are copies.
 */
#include "art/sauce.h"

#include <algorithm>
#include <cstring>

namespace bbs {
namespace {

// Field offsets within the 128-byte record.
constexpr std::size_t kTitleAt = 7, kTitleBytes = 35;
constexpr std::size_t kAuthorAt = 42, kAuthorBytes = 20;
constexpr std::size_t kGroupAt = 62, kGroupBytes = 20;
constexpr std::size_t kDateAt = 82, kDateBytes = 8;
constexpr std::size_t kFileSizeAt = 90;
constexpr std::size_t kDataTypeAt = 94;
constexpr std::size_t kFileTypeAt = 95;
constexpr std::size_t kTInfo1At = 96;
constexpr std::size_t kTInfo2At = 98;
constexpr std::size_t kCommentsAt = 104;
constexpr std::size_t kFlagsAt = 105;
constexpr std::size_t kFontAt = 106, kFontBytes = 22;
constexpr std::string_view kSauceId = "SAUCE";
constexpr std::string_view kCommentId = "COMNT";
constexpr std::uint8_t kEndOfFile = 0x1A;

bool starts_with_id(std::span<const std::uint8_t> bytes, std::string_view id) {
  return bytes.size() >= id.size() && std::memcmp(bytes.data(), id.data(), id.size()) == 0;
}

// A text field with its padding of spaces and NULs taken off the end.
std::string text_field(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.begin(), bytes.end());
  // The explicit length 2 keeps the NUL in the set, since a plain literal would end at it. A field
  // of nothing but padding finds no last character and becomes empty.
  const std::size_t end = text.find_last_not_of(std::string_view(" \0", 2));
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Low byte first: 0x50 0x00 is 80. There is no bounds check, so `at + 1` must lie within `bytes`.
int word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8);
}

// Each byte is widened before its shift, because a top byte of 0x80 or more would not fit a signed
// int when shifted by 24.
std::uint32_t long_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// `record` must be the full 128 bytes, as the offsets are read unchecked and the font field ends
// exactly there (106 + 22). The comments are left for split_sauce to add.
SauceRecord decode_record(std::span<const std::uint8_t> record) {
  SauceRecord sauce;
  sauce.title = text_field(record.subspan(kTitleAt, kTitleBytes));
  sauce.author = text_field(record.subspan(kAuthorAt, kAuthorBytes));
  sauce.group = text_field(record.subspan(kGroupAt, kGroupBytes));
  sauce.date = text_field(record.subspan(kDateAt, kDateBytes));
  sauce.file_size = long_at(record, kFileSizeAt);
  sauce.data_type = record[kDataTypeAt];
  sauce.file_type = record[kFileTypeAt];
  sauce.width = word_at(record, kTInfo1At);
  sauce.lines = word_at(record, kTInfo2At);
  const std::uint8_t flags = record[kFlagsAt];
  sauce.ice_colours = (flags & 0x01) != 0;
  // Two-bit fields above the lowest bit: flags 0x0B give ice colours on, letter spacing 1 and
  // aspect ratio 1.
  sauce.letter_spacing = (flags >> 1) & 0x03;
  sauce.aspect_ratio = (flags >> 3) & 0x03;
  sauce.font = text_field(record.subspan(kFontAt, kFontBytes));
  return sauce;
}

}  // namespace

SauceSplit split_sauce(std::span<const std::uint8_t> file, std::string_view file_name) {
  SauceSplit split;
  // Early returns leave the whole file as art, so a caller has to look at `error` to tell a plain
  // file from one whose record does not fit.
  split.art = file;
  if (file.size() < kSauceBytes) return split;
  const std::span<const std::uint8_t> record = file.last(kSauceBytes);
  if (!starts_with_id(record, kSauceId)) return split;

  SauceRecord sauce = decode_record(record);
  std::size_t before = file.size() - kSauceBytes;  // the bytes before the record
  const std::size_t comment_lines = record[kCommentsAt];
  if (comment_lines > 0) {
    const std::size_t block = kCommentId.size() + comment_lines * kCommentLineBytes;
    // This has to come before the subtraction below, which is unsigned and would wrap. Two comment
    // lines make a block of 5 + 2 * 64 = 133 bytes.
    if (block > before) {
      split.error = std::string(file_name) + ": SAUCE Comments says " +
                    std::to_string(comment_lines) + " comment lines (" + std::to_string(block) +
                    " bytes), more than the " + std::to_string(before) + " bytes before the record";
      return split;
    }
    const std::span<const std::uint8_t> comments = file.subspan(before - block, block);
    if (!starts_with_id(comments, kCommentId)) {
      split.error = std::string(file_name) + ": SAUCE Comments says " +
                    std::to_string(comment_lines) +
                    " comment lines, but no COMNT block starts where they would";
      return split;
    }
    for (std::size_t line = 0; line < comment_lines; ++line) {
      sauce.comments.push_back(text_field(
          comments.subspan(kCommentId.size() + line * kCommentLineBytes, kCommentLineBytes)));
    }
    before -= block;
  }
  // The Ctrl-Z that ends the art, unless FileSize counts it as art (a .BIN's last attribute).
  if (before > 0 && file[before - 1] == kEndOfFile && sauce.file_size != before) --before;
  // Only a FileSize that is too large is refused. With 872 bytes before the record and a Ctrl-Z
  // last among them, a FileSize of 871 drops the Ctrl-Z and 872 keeps it; 873 drops it and fails
  // here.
  if (sauce.file_size > before) {
    split.error = std::string(file_name) + ": SAUCE FileSize says " +
                  std::to_string(sauce.file_size) + " bytes of art, the file holds " +
                  std::to_string(before) + " before its SAUCE record";
    return split;
  }
  // The art runs up to `before` even when FileSize gives a smaller number.
  split.art = file.first(before);
  split.record = std::move(sauce);
  return split;
}

}  // namespace bbs
