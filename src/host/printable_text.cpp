#include "host/printable_text.h"

#include <cstdint>

namespace bbs {
namespace {

// The length of the UTF-8 character at `at`, or 0 when it is malformed, overlong, a surrogate,
// past U+10FFFF, or a C1 control (U+0080 to U+009F), which some terminals act on.
std::size_t utf8_character_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  return length;
}

bool kept_ascii(std::uint8_t byte, KeptAsIs kept) {
  if (byte == '\\') return kept.backslash;
  return byte >= 0x20 && byte < 0x7F;
}

// Appends the shown form of the character at `at` to `out`: the character itself where `kept`
// keeps it, else its first byte as \xhh. Returns the bytes of `text` it stands for.
std::size_t append_shown(std::string_view text, std::size_t at, KeptAsIs kept, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto byte = static_cast<std::uint8_t>(text[at]);
  if (kept_ascii(byte, kept)) {
    out += text[at];
    return 1;
  }
  const std::size_t length = kept.utf8 && byte >= 0x80 ? utf8_character_length(text, at) : 0;
  if (length > 0) {
    out += text.substr(at, length);
    return length;
  }
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
  return 1;
}

}  // namespace

std::string printable_text(std::string_view text, KeptAsIs kept) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) at += append_shown(text, at, kept, out);
  return out;
}

PrintableCut printable_text_cut(std::string_view text, std::size_t longest, KeptAsIs kept) {
  PrintableCut shown;
  std::size_t characters = 0;
  std::string one;
  for (std::size_t at = 0; at < text.size();) {
    one.clear();
    const std::size_t taken = append_shown(text, at, kept, one);
    // An escape is four characters on the screen, a UTF-8 character one.
    const std::size_t width = taken == 1 ? one.size() : 1;
    if (characters + width > longest) {
      shown.cut = true;
      break;
    }
    shown.text += one;
    characters += width;
    at += taken;
  }
  return shown;
}

}  // namespace bbs
