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
#include <optional>
#include <utility>

#include "page/video_buffer.h"
#include "terminal/palette.h"
#include "terminal/terminal_families.h"

namespace bbs {
namespace {

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

// Appends the SGR parameters that set colour `colour` (0-15) as foreground or background.
void append_colour(std::string& out, int colour, bool foreground, ColourMode mode) {
  switch (mode) {
    case ColourMode::ansi16:
      append_number(out, (foreground ? 30 : 40) + (colour < 8 ? 0 : 60) + kSgrColourOf[colour & 7]);
      break;
    case ColourMode::palette256:
      out += foreground ? "38;5;" : "48;5;";
      append_number(out, kNearest256[colour]);
      break;
    case ColourMode::truecolor: {
      const Rgb& c = kTextModePalette[colour];
      out += foreground ? "38;2;" : "48;2;";
      append_number(out, c.red);
      out += ';';
      append_number(out, c.green);
      out += ';';
      append_number(out, c.blue);
      break;
    }
  }
}

}  // namespace

namespace {

// The SGR parameters that bring the pen from `from` to `attribute` (in reverse video when
// `reverse`) by changing only what differs. A pen just reset has blink and reverse off and the
// terminal's default colours, so both colours are sent.
std::string changed_parts(const Pen& from, std::uint8_t attribute, bool reverse, ColourMode mode) {
  std::string params;
  auto separate = [&params] {
    if (!params.empty()) params += ';';
  };
  if (from.reset ? blinks(attribute) : blinks(attribute) != blinks(from.attribute)) {
    params += blinks(attribute) ? "5" : "25";
  }
  if (from.reset ? reverse : reverse != from.reverse) {
    separate();
    params += reverse ? "7" : "27";
  }
  if (from.reset || foreground_of(attribute) != foreground_of(from.attribute)) {
    separate();
    append_colour(params, foreground_of(attribute), true, mode);
  }
  if (from.reset || background_of(attribute) != background_of(from.attribute)) {
    separate();
    append_colour(params, background_of(attribute), false, mode);
  }
  return params;
}

// The same with brightness as bold: bold, blink and reverse video are only ever turned on, so a
// change that needs one turned off has no parameters without a reset (none is returned).
std::optional<std::string> changed_parts_bold(const Pen& from, std::uint8_t attribute,
                                              bool reverse) {
  const bool bright = foreground_of(attribute) >= 8;
  const bool was_bright = !from.reset && foreground_of(from.attribute) >= 8;
  const bool blink = blinks(attribute);
  const bool was_blinking = !from.reset && blinks(from.attribute);
  const bool was_reverse = !from.reset && from.reverse;
  if ((was_bright && !bright) || (was_blinking && !blink) || (was_reverse && !reverse)) {
    return std::nullopt;
  }
  std::string params;
  auto add = [&params](int parameter) {
    if (!params.empty()) params += ';';
    append_number(params, parameter);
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

std::optional<std::string> changed_parts_for(const Pen& from, std::uint8_t attribute, bool reverse,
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
  std::string params =
      "0;" +
      changed_parts_for(Pen{.known = true, .reset = true}, attribute, reverse, profile).value();
  if (from.known) {
    std::optional<std::string> delta = changed_parts_for(from, attribute, reverse, profile);
    if (delta && delta->size() <= params.size()) params = std::move(*delta);
  }
  out += "\x1b[";
  out += params;
  out += 'm';
}

}  // namespace bbs
