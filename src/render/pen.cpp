// Sequences this file sends (CSI = ESC [):
//   CSI Ps;...;Ps m   SGR: 0 reset; 5 / 25 blink on / off;
//                     ansi16: 30-37 / 90-97 foreground, 40-47 background (100-107 for
//                     the bright backgrounds of a page that has them);
//                     palette256: 38;5;n / 48;5;n; truecolor: 38;2;r;g;b / 48;2;r;g;b
//                     (the page's own palette's colours where it has one);
//                     7 / 27 reverse video on / off (a DEC terminal's blocks);
//                     bright as bold (a family without colour modes, or a profile that asks
//                     for it): 1 bold (bright foreground), 5 blink and 7 reverse on, 30-37
//                     foreground, 40-47 background, and nothing else: bold, blink and reverse
//                     are ended by a reset, since such terminals need not know 22, 25 and 27.
#include "render/pen.h"

#include <array>
#include <cstring>
#include <string_view>

#include "page/video_buffer.h"
#include "render/decimal.h"
#include "render/palette.h"
#include "render/terminal_families.h"

namespace bbs {
namespace {

// The SGR parameters that set one colour as foreground or background, in a table built when
// compiled. The bytes are copied all 16 at once (the longest, "38;2;255;255;255", takes all of
// them), which kPenChangeRoom leaves room for.
struct alignas(16) ColourParameters {
  char bytes[16] = {};
  std::uint8_t size = 0;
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
  out.size = static_cast<std::uint8_t>(end - out.bytes);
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

// The SGR parameters of a sequence are written each followed by ';', and the last one's becomes
// the sequence's final 'm': a parameter is written with no question whether it is the first.

// Writes a parameter below 100.
void put_parameter(RoomWriter& to, int parameter) {
  if (parameter >= 10) to.byte(static_cast<char>('0' + parameter / 10));
  to.byte(static_cast<char>('0' + parameter % 10));
  to.byte(';');
}

// Writes the parameters that set colour `colour` (0-15) as foreground or background: from the
// page's own palette where there is one (true colour only), else from the table.
void put_colour(RoomWriter& to, int colour, bool foreground, ColourMode mode,
                const std::array<Rgb, 16>* palette) {
  if (palette != nullptr) {
    const Rgb& c = (*palette)[static_cast<std::size_t>(colour & 15)];
    to.bytes(foreground ? "38;2;" : "48;2;", 5);
    to.decimal(c.red);
    to.byte(';');
    to.decimal(c.green);
    to.byte(';');
    to.decimal(c.blue);
    to.byte(';');
    return;
  }
  const ColourParameters& parameters =
      kColourParameters[static_cast<std::size_t>(mode)][foreground ? 1 : 0]
                       [static_cast<std::size_t>(colour & 15)];
  to.bytes_over(parameters.bytes, sizeof parameters.bytes, parameters.size);
  to.byte(';');
}

constexpr Pen kResetPen{.known = true, .reset = true};

// Writes at `to` the SGR parameters that bring the pen from `from` (known) to `attribute` (in
// reverse video when `reverse`) by changing only what differs; `turns_off` tells whether blink or
// reverse video goes off among them. A pen just reset has blink and reverse off and the
// terminal's default colours, so both colours are sent.
[[gnu::always_inline]] inline void put_parts_that_differ(RoomWriter& to, const Pen& from,
                                                         std::uint8_t attribute, bool reverse,
                                                         PenColours colours, bool& turns_off) {
  const ColourMode mode = colours.mode;
  // With bright backgrounds bit 7 is the background's fourth bit and nothing blinks.
  const auto blinking = [&colours](std::uint8_t a) {
    return !colours.bright_backgrounds && blinks(a);
  };
  const auto background = [&colours](std::uint8_t a) {
    return colours.bright_backgrounds ? a >> 4 : background_of(a);
  };
  turns_off = false;
  if (from.reset ? blinking(attribute) : blinking(attribute) != blinking(from.attribute)) {
    put_parameter(to, blinking(attribute) ? 5 : 25);
    turns_off = !blinking(attribute);
  }
  if (from.reset ? reverse : reverse != from.reverse) {
    put_parameter(to, reverse ? 7 : 27);
    turns_off = turns_off || !reverse;
  }
  if (from.reset || foreground_of(attribute) != foreground_of(from.attribute)) {
    put_colour(to, foreground_of(attribute), true, mode, colours.palette);
  }
  if (from.reset || background(attribute) != background(from.attribute)) {
    put_colour(to, background(attribute), false, mode, colours.palette);
  }
}

// The same with brightness as bold: bold, blink and reverse video are only ever turned on, so a
// change that needs one turned off has no parameters without a reset (false, nothing written).
// The parameters from a reset hold every one a change from another pen can send, so that change
// is never the longer.
bool put_changed_parts_bold(RoomWriter& to, const Pen& from, std::uint8_t attribute, bool reverse) {
  const bool bright = foreground_of(attribute) >= 8;
  const bool was_bright = !from.reset && foreground_of(from.attribute) >= 8;
  const bool blink = blinks(attribute);
  const bool was_blinking = !from.reset && blinks(from.attribute);
  const bool was_reverse = !from.reset && from.reverse;
  if ((was_bright && !bright) || (was_blinking && !blink) || (was_reverse && !reverse)) {
    return false;
  }
  if (bright && !was_bright) put_parameter(to, 1);
  if (blink && !was_blinking) put_parameter(to, 5);
  if (reverse && !was_reverse) put_parameter(to, 7);
  if (from.reset || (foreground_of(attribute) & 7) != (foreground_of(from.attribute) & 7)) {
    put_parameter(to, 30 + kSgrColourOf[foreground_of(attribute) & 7]);
  }
  if (from.reset || background_of(attribute) != background_of(from.attribute)) {
    put_parameter(to, 40 + kSgrColourOf[background_of(attribute)]);
  }
  return true;
}

// Writes at `to` the parameters of a change with a reset in front, which sets everything: "0",
// then every part as from a pen just reset.
void put_from_reset(RoomWriter& to, std::uint8_t attribute, bool reverse, PenColours colours) {
  put_parameter(to, 0);
  if (colours.bright_as_bold) {
    put_changed_parts_bold(to, kResetPen, attribute, reverse);
    return;
  }
  bool turns_off = false;
  put_parts_that_differ(to, kResetPen, attribute, reverse, colours, turns_off);
}

// The length of the parameters put_from_reset writes.
std::ptrdiff_t from_reset_size(std::uint8_t attribute, bool reverse, PenColours colours) {
  char scratch[kPenChangeRoom];
  RoomWriter to(scratch, sizeof scratch);
  put_from_reset(to, attribute, reverse, colours);
  return to.position() - scratch;
}

}  // namespace

bool sends_bright_as_bold(const TerminalProfile& profile) {
  return !capabilities_of(profile.family).colour_modes ||
         (profile.bright_as_bold && profile.colours == ColourMode::ansi16);
}

PenColours pen_colours(const TerminalProfile& profile, bool bright_backgrounds,
                       const std::array<Rgb, 16>* palette) {
  const bool bold = sends_bright_as_bold(profile);
  return PenColours{
      .mode = profile.colours,
      .bright_as_bold = bold,
      .bright_backgrounds = bright_backgrounds && !bold,
      .palette = !bold && profile.colours == ColourMode::truecolor ? palette : nullptr};
}

RoomWriter put_pen_change(RoomWriter to, const Pen& from, std::uint8_t attribute,
                          PenColours colours, bool reverse) {
  if (pen_holds(from, attribute, reverse)) return to;
  to.byte('\x1b');
  to.byte('[');
  const RoomWriter parameters = to;
  // Only what differs where the pen is known, unless a reset in front is shorter, which it is only
  // ever where blink or reverse video goes off ("25" with a change of both colours).
  bool written = false;
  if (from.known && !colours.bright_as_bold) {
    bool turns_off = false;
    put_parts_that_differ(to, from, attribute, reverse, colours, turns_off);
    written = !turns_off ||
              to.position() - parameters.position() <= from_reset_size(attribute, reverse, colours);
  } else if (from.known) {
    written = put_changed_parts_bold(to, from, attribute, reverse);
  }
  if (!written) {
    to = parameters;
    put_from_reset(to, attribute, reverse, colours);
  }
  // Every change has a parameter, so there is a ';' to end in 'm'.
  to.replace_last('m');
  return to;
}

void append_pen_change(std::string& out, const Pen& from, std::uint8_t attribute,
                       const TerminalProfile& profile, bool reverse) {
  char change[kPenChangeRoom];
  const RoomWriter end = put_pen_change(RoomWriter(change, sizeof change), from, attribute,
                                        pen_colours(profile), reverse);
  out.append(change, static_cast<std::size_t>(end.position() - change));
}

}  // namespace bbs
