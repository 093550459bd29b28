// Sequences this file sends (CSI = ESC [):
//   CSI Ps;...;Ps m   SGR: 0 reset; 5 / 25 blink on / off;
//                     ansi16: 30-37 / 90-97 foreground, 40-47 background;
//                     palette256: 38;5;n / 48;5;n; truecolor: 38;2;r;g;b / 48;2;r;g;b;
//                     7 / 27 reverse video on / off (a DEC terminal's blocks);
//                     bright as bold (a family without colour modes, or a profile that asks
//                     for it): 1 bold (bright foreground), 5 blink and 7 reverse on, 30-37
//                     foreground, 40-47 background, and nothing else: bold, blink and reverse
//                     are ended by a reset, since such terminals need not know 22, 25 and 27.
#include "terminal/pen.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "page/video_buffer.h"
#include "terminal/decimal.h"
#include "terminal/palette.h"
#include "terminal/terminal_families.h"

namespace bbs {
namespace {

// The parameters of one SGR sequence, built in a fixed buffer: the longest, a reset with blink,
// reverse video and two true colours, takes 39 bytes, 42 with the sequence around them.
class Parameters {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(bytes_, size_); }
  void add(std::string_view text) {
    std::memcpy(bytes_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  void add(char c) { bytes_[size_++] = c; }
  void add_number(int n) {
    size_ = static_cast<std::size_t>(write_decimal(bytes_ + size_, n) - bytes_);
  }
  // A ';' before the next parameter, unless it is the first.
  void separate() {
    if (size_ > 0) add(';');
  }

 private:
  char bytes_[64];
  std::size_t size_ = 0;
};

// The SGR parameters that set one colour as foreground or background, written once at compile
// time: the first page changes colour at nearly every one of its cells.
struct ColourParameters {
  char bytes[20] = {};  // the longest, "38;2;255;255;255", takes 16
  std::size_t size = 0;
  std::string_view view() const { return std::string_view(bytes, size); }
};

constexpr ColourParameters colour_parameters(int colour, bool foreground, ColourMode mode) {
  ColourParameters out;
  char* end = out.bytes;
  auto add = [&end](std::string_view text) {
    for (const char c : text) *end++ = c;
  };
  switch (mode) {
    case ColourMode::ansi16:
      end = write_decimal(end, (foreground ? 30 : 40) + (colour < 8 ? 0 : 60) +
                                   kSgrColourOf[static_cast<std::size_t>(colour & 7)]);
      break;
    case ColourMode::palette256:
      add(foreground ? "38;5;" : "48;5;");
      end = write_decimal(end, kNearest256[static_cast<std::size_t>(colour)]);
      break;
    case ColourMode::truecolor: {
      const Rgb& c = kTextModePalette[static_cast<std::size_t>(colour)];
      add(foreground ? "38;2;" : "48;2;");
      end = write_decimal(end, c.red);
      add(";");
      end = write_decimal(end, c.green);
      add(";");
      end = write_decimal(end, c.blue);
      break;
    }
  }
  out.size = static_cast<std::size_t>(end - out.bytes);
  return out;
}

constexpr int kColourModes = 3;
static_assert(static_cast<int>(ColourMode::truecolor) == kColourModes - 1);

// By colour mode, foreground (1) or background (0), and colour (0-15).
using ColourParameterTable =
    std::array<std::array<std::array<ColourParameters, 16>, 2>, kColourModes>;

constexpr ColourParameterTable colour_parameter_table() {
  ColourParameterTable table{};
  for (int mode = 0; mode < kColourModes; ++mode) {
    for (int foreground = 0; foreground < 2; ++foreground) {
      for (int colour = 0; colour < 16; ++colour) {
        table[static_cast<std::size_t>(mode)][static_cast<std::size_t>(foreground)]
             [static_cast<std::size_t>(colour)] =
                 colour_parameters(colour, foreground == 1, static_cast<ColourMode>(mode));
      }
    }
  }
  return table;
}

constexpr ColourParameterTable kColourParameters = colour_parameter_table();

// Adds the SGR parameters that set colour `colour` (0-15) as foreground or background.
void add_colour(Parameters& out, int colour, bool foreground, ColourMode mode) {
  out.add(kColourParameters[static_cast<std::size_t>(mode)][foreground ? 1 : 0]
                           [static_cast<std::size_t>(colour & 15)]
                               .view());
}

// The SGR parameters that bring the pen from `from` to `attribute` (in reverse video when
// `reverse`) by changing only what differs. A pen just reset has blink and reverse off and the
// terminal's default colours, so both colours are sent.
Parameters changed_parts(const Pen& from, std::uint8_t attribute, bool reverse, ColourMode mode) {
  Parameters params;
  if (from.reset ? blinks(attribute) : blinks(attribute) != blinks(from.attribute)) {
    params.add(blinks(attribute) ? "5" : "25");
  }
  if (from.reset ? reverse : reverse != from.reverse) {
    params.separate();
    params.add(reverse ? "7" : "27");
  }
  if (from.reset || foreground_of(attribute) != foreground_of(from.attribute)) {
    params.separate();
    add_colour(params, foreground_of(attribute), true, mode);
  }
  if (from.reset || background_of(attribute) != background_of(from.attribute)) {
    params.separate();
    add_colour(params, background_of(attribute), false, mode);
  }
  return params;
}

// The same with brightness as bold: bold, blink and reverse video are only ever turned on, so a
// change that needs one turned off has no parameters without a reset (none is returned).
std::optional<Parameters> changed_parts_bold(const Pen& from, std::uint8_t attribute,
                                             bool reverse) {
  const bool bright = foreground_of(attribute) >= 8;
  const bool was_bright = !from.reset && foreground_of(from.attribute) >= 8;
  const bool blink = blinks(attribute);
  const bool was_blinking = !from.reset && blinks(from.attribute);
  const bool was_reverse = !from.reset && from.reverse;
  if ((was_bright && !bright) || (was_blinking && !blink) || (was_reverse && !reverse)) {
    return std::nullopt;
  }
  Parameters params;
  auto add = [&params](int parameter) {
    params.separate();
    params.add_number(parameter);
  };
  if (bright && !was_bright) add(1);
  if (blink && !was_blinking) add(5);
  if (reverse && !was_reverse) add(7);
  if (from.reset || (foreground_of(attribute) & 7) != (foreground_of(from.attribute) & 7)) {
    add(30 + kSgrColourOf[foreground_of(attribute) & 7]);
  }
  if (from.reset || background_of(attribute) != background_of(from.attribute)) {
    add(40 + kSgrColourOf[background_of(attribute)]);
  }
  return params;
}

std::optional<Parameters> changed_parts_for(const Pen& from, std::uint8_t attribute, bool reverse,
                                            const TerminalProfile& profile) {
  if (sends_bright_as_bold(profile)) return changed_parts_bold(from, attribute, reverse);
  return changed_parts(from, attribute, reverse, profile.colours);
}

}  // namespace

bool sends_bright_as_bold(const TerminalProfile& profile) {
  return !capabilities_of(profile.family).colour_modes ||
         (profile.bright_as_bold && profile.colours == ColourMode::ansi16);
}

void append_pen_change(std::string& out, const Pen& from, std::uint8_t attribute,
                       const TerminalProfile& profile, bool reverse) {
  if (pen_holds(from, attribute, reverse)) return;
  // A reset in front sets everything; it also wins where "25" (blink off) would go with a change
  // of both colours.
  const Parameters from_reset =
      changed_parts_for(Pen{.known = true, .reset = true}, attribute, reverse, profile).value();
  std::optional<Parameters> delta;
  if (from.known) delta = changed_parts_for(from, attribute, reverse, profile);
  const bool by_delta = delta && delta->size() <= 2 + from_reset.size();
  // The whole sequence put together first, then appended at once.
  Parameters sequence;
  sequence.add("\x1b[");
  if (!by_delta) sequence.add("0;");
  sequence.add(by_delta ? delta->view() : from_reset.view());
  sequence.add('m');
  out += sequence.view();
}

}  // namespace bbs
