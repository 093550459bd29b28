#include "support/terminal_bytes.h"

#include <algorithm>

#include <cstdint>
#include <sstream>

namespace bbs::testing {
namespace {

std::string at(std::size_t offset, std::string_view what) {
  std::ostringstream s;
  s << what << " at byte " << offset;
  return s.str();
}

struct Csi {
  std::size_t length = 0;  // 0 when not a well-formed CSI sequence
  std::string_view parameters;
  std::string_view intermediates;
  char final_byte = 0;
};

// The CSI sequence starting at `i` (ESC), split into its parts.
Csi csi_at(std::string_view out, std::size_t i) {
  std::size_t j = i + 1;
  if (j >= out.size() || out[j] != '[') return {};
  const std::size_t parameters = ++j;
  while (j < out.size() && out[j] >= 0x30 && out[j] <= 0x3F) ++j;
  const std::size_t intermediates = j;
  while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x2F) ++j;
  if (j >= out.size() || out[j] < 0x40 || out[j] > 0x7E) return {};
  return Csi{j + 1 - i, out.substr(parameters, intermediates - parameters),
             out.substr(intermediates, j - intermediates), out[j]};
}

bool digits_and_separators(std::string_view text, std::size_t most_separators) {
  std::size_t separators = 0;
  for (char c : text) {
    if (c == ';') {
      ++separators;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return separators <= most_separators;
}

// Whether the sequence is one the renderer sends: SGR, the cursor moves (CUP, CUU, CUD, CUF, CUB,
// CHA, VPA), the erase of the whole screen, the cursor shown or hidden, its shape, and
// metaSendsEscape saved, set and restored. Anything else (a query whose answer would arrive as
// keys, a scroll region, a mode of the terminal's own, metaSendsEscape forced off) is no part of
// the show's output.
bool renderer_sends(const Csi& csi) {
  const std::string_view p = csi.parameters;
  if (csi.intermediates == " ") return csi.final_byte == 'q' && (p == "0" || p == "2" || p == "4");
  if (!csi.intermediates.empty()) return false;
  switch (csi.final_byte) {
    case 'm':
      return digits_and_separators(p, std::string_view::npos);
    case 'H':
      return digits_and_separators(p, 1);
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'G':
    case 'd':
      return digits_and_separators(p, 0);
    case 'J':
      return p == "2";
    case 'l':
      return p == "?25";
    case 'h':
      return p == "?25" || p == "?1036";
    case 's':
    case 'r':
      return p == "?1036";
    default:
      return false;
  }
}

// What a family's terminals know of the sequences the renderer sends, written out here from
// what the terminals document rather than taken from the program's table: the SGR parameters,
// the moves, the private modes, and whether G0 may be shifted to DEC Special Graphics.
struct FamilySequences {
  std::string_view sgr_single;  // the SGR parameters allowed besides 30-37 and 40-47
  std::string_view moves;       // the final bytes of the moves allowed
  std::string_view modes[3];    // the private modes allowed (set and reset)
  bool character_set_shifts;    // ESC ( 0 and ESC ( B
};

constexpr FamilySequences kBbsSequences{"0 1 5", "HABCD", {"?25", "?7"}, false};
// SyncTERM also knows its bright-background mode.
constexpr FamilySequences kSynctermSequences{"0 1 5", "HABCD", {"?25", "?7", "?33"}, false};
constexpr FamilySequences kDecSequences{"0 1 4 5 7", "HABCD", {"?25", "?7"}, true};

bool sgr_parameters_in(std::string_view parameters, const FamilySequences& known) {
  std::size_t start = 0;
  while (start <= parameters.size()) {
    std::size_t end = parameters.find(';', start);
    if (end == std::string_view::npos) end = parameters.size();
    const std::string_view p = parameters.substr(start, end - start);
    const bool colour = p.size() == 2 && (p[0] == '3' || p[0] == '4') && p[1] >= '0' && p[1] <= '7';
    bool single = false;
    for (std::size_t i = 0; i < known.sgr_single.size(); i += 2) {
      single = single || (p.size() == 1 && p[0] == known.sgr_single[i]);
    }
    if (!(single || colour)) return false;
    start = end + 1;
  }
  return true;
}

// Whether the sequence is one a terminal of the family knows and the renderer sends it.
bool family_knows(const Csi& csi, const FamilySequences& known) {
  const std::string_view p = csi.parameters;
  if (!csi.intermediates.empty()) return false;
  if (csi.final_byte == 'm') return sgr_parameters_in(p, known);
  if (csi.final_byte == 'H') return digits_and_separators(p, 1);
  if (known.moves.find(csi.final_byte) != std::string_view::npos) {
    return digits_and_separators(p, 0);
  }
  if (csi.final_byte == 'J') return p == "2";
  if (csi.final_byte == 'h' || csi.final_byte == 'l') {
    return std::find(std::begin(known.modes), std::end(known.modes), p) != std::end(known.modes) &&
           !p.empty();
  }
  return false;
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

namespace {

// The one scan behind every check: `known` (null: the renderer's whole set, for xterm's family)
// is what the terminal knows, `cp437` takes each byte from 0x80 up as one cell (0xFF excepted)
// instead of reading UTF-8, `seven_bit` allows no byte from 0x80 up at all.
std::string stray_byte(std::string_view out, const FamilySequences* known, bool cp437,
                       bool seven_bit) {
  std::size_t i = 0;
  while (i < out.size()) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    if (byte == 0x1B) {
      if (known != nullptr && known->character_set_shifts && i + 2 < out.size() &&
          out[i + 1] == '(' && (out[i + 2] == '0' || out[i + 2] == 'B')) {
        i += 3;
        continue;
      }
      const Csi csi = csi_at(out, i);
      if (csi.length == 0) return at(i, "ESC not starting a CSI sequence");
      if (!(known != nullptr ? family_knows(csi, *known) : renderer_sends(csi))) {
        return at(i, std::string(known != nullptr ? "CSI sequence the terminal does not know"
                                                  : "CSI sequence the renderer never sends") +
                         ": ESC [" + std::string(out.substr(i + 2, csi.length - 2)));
      }
      i += csi.length;
    } else if (byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
      ++i;
    } else if (byte >= 0x80 && seven_bit) {
      return at(i, "a byte with its eighth bit set");
    } else if (byte >= 0x80 && cp437) {
      if (byte == 0xFF) return at(i, "byte 0xFF");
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

}  // namespace

std::string stray_control_byte(std::string_view out) {
  return stray_byte(out, nullptr, false, false);
}

std::string stray_byte_for(std::string_view out, const TerminalProfile& profile) {
  const FamilySequences* known = nullptr;
  if (profile.family == TerminalFamily::ansi_bbs) {
    known = profile.bright_background_mode ? &kSynctermSequences : &kBbsSequences;
  }
  if (profile.family == TerminalFamily::dec) known = &kDecSequences;
  return stray_byte(out, known, profile.characters == CharacterSet::cp437,
                    profile.characters == CharacterSet::dec_graphics);
}

bool line_drawing_left_on(std::string_view output) {
  const std::size_t on = output.rfind("\x1b(0");
  return on != std::string_view::npos && output.find("\x1b(B", on) == std::string_view::npos;
}

std::string meta_sends_escape_changes(std::string_view output) {
  constexpr std::string_view kPrefix = "\x1b[?1036";
  std::string changes;
  for (std::size_t at = output.find(kPrefix); at != std::string_view::npos;
       at = output.find(kPrefix, at + 1)) {
    if (at + kPrefix.size() < output.size()) changes += output[at + kPrefix.size()];
  }
  return changes;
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
