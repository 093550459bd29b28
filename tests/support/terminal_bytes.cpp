#include "support/terminal_bytes.h"

#include <cstdint>
#include <sstream>

namespace bbs::testing {
namespace {

std::string at(std::size_t offset, std::string_view what) {
  std::ostringstream s;
  s << what << " at byte " << offset;
  return s.str();
}

// Length of the CSI sequence starting at `i` (ESC), or 0 when it is not well formed.
std::size_t csi_length(std::string_view out, std::size_t i) {
  std::size_t j = i + 1;
  if (j >= out.size() || out[j] != '[') return 0;
  ++j;
  while (j < out.size() && out[j] >= 0x30 && out[j] <= 0x3F) ++j;
  while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x2F) ++j;
  if (j >= out.size() || out[j] < 0x40 || out[j] > 0x7E) return 0;
  return j + 1 - i;
}

// Length of the UTF-8 character starting at `i`, or 0 when it is malformed or a C1 control.
std::size_t utf8_length(std::string_view out, std::size_t i) {
  const auto lead = static_cast<std::uint8_t>(out[i]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > out.size()) return 0;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(out[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < 0xA0) return 0;  // C1 controls, and overlong forms of ASCII
  return length;
}

}  // namespace

std::string stray_control_byte(std::string_view out) {
  std::size_t i = 0;
  while (i < out.size()) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    if (byte == 0x1B) {
      const std::size_t length = csi_length(out, i);
      if (length == 0) return at(i, "ESC not starting a CSI sequence");
      i += length;
    } else if (byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
      ++i;
    } else if (byte >= 0x80) {
      const std::size_t length = utf8_length(out, i);
      if (length == 0) return at(i, "malformed UTF-8 or C1 control");
      i += length;
    } else {
      std::ostringstream s;
      s << "control byte 0x" << std::hex << static_cast<int>(byte);
      return at(i, s.str());
    }
  }
  return {};
}

std::string through_line_discipline(std::string_view output) {
  std::string out;
  for (char c : output) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace bbs::testing
