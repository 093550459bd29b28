// Pen changes: the colours and blink a real terminal emulator then writes in, and the length of
// the change against the shortest SGR for each case.
#include "render/pen.h"

#include <string>

#include <gtest/gtest.h>

#include "page/video_buffer.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

constexpr Pen holding(std::uint8_t attribute) {
  return Pen{.known = true, .attribute = attribute};
}
constexpr Pen kUnknown{};
constexpr Pen kReset{.known = true, .reset = true};

TEST(PenChange, WritesInTheAttributeWithTheShortestSgr) {
  struct Case {
    const char* name;
    ColourMode mode;
    Pen from;
    std::uint8_t to;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"unchanged", ColourMode::ansi16, holding(0x07), 0x07, 0},
      {"from an unknown pen", ColourMode::ansi16, kUnknown, 0x07, 10},           // CSI 0;37;40m
      {"after a reset", ColourMode::ansi16, kReset, 0x07, 8},                    // CSI 37;40m
      {"after a reset, blinking", ColourMode::ansi16, kReset, 0x87, 10},         // CSI 5;37;40m
      {"blink on", ColourMode::ansi16, holding(0x07), 0x87, 4},                  // CSI 5m
      {"blink off", ColourMode::ansi16, holding(0x87), 0x07, 5},                 // CSI 25m
      {"bright foreground", ColourMode::ansi16, holding(0x07), 0x0F, 5},         // CSI 97m
      {"background only", ColourMode::ansi16, holding(0x07), 0x47, 5},           // CSI 41m
      {"blink off, both colours", ColourMode::ansi16, holding(0x87), 0x1E, 10},  // CSI 0;93;44m
      {"256 background", ColourMode::palette256, holding(0x07), 0x17, 10},       // CSI 48;5;19m
      {"256 both", ColourMode::palette256, holding(0x07), 0x1F, 19},             // 38;5;231;48;5;19
      {"truecolor foreground", ColourMode::truecolor, holding(0x07), 0x0F, 19},
      {"truecolor brown", ColourMode::truecolor, holding(0x0F), 0x06, 16},  // 38;2;170;85;0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string change;
    append_pen_change(change, c.from, c.to, TerminalProfile{.colours = c.mode});
    EXPECT_EQ(change.size(), c.bytes);

    // The terminal set to the starting pen (anything at all for an unknown one), then changed.
    std::string setup = "\x1b[0m";
    if (!c.from.known) setup += "\x1b[5;35;46m";
    if (c.from.known && !c.from.reset)
      append_pen_change(setup, kUnknown, c.from.attribute, TerminalProfile{.colours = c.mode});
    testing::EmulatedTerminal terminal(1, 10, c.mode);
    terminal.feed(setup + change + "X");
    const testing::ShownCell cell = terminal.cell(1, 1);
    EXPECT_EQ(cell.foreground, foreground_of(c.to));
    EXPECT_EQ(cell.background, background_of(c.to));
    EXPECT_EQ(cell.blink, blinks(c.to));
  }
}

// Every attribute, from every kind of starting pen, comes out right in every mode.
TEST(PenChange, EveryAttributeFromEveryPen) {
  for (ColourMode mode : {ColourMode::ansi16, ColourMode::palette256, ColourMode::truecolor}) {
    for (int to = 0; to < 256; ++to) {
      for (int from : {-2, -1, 0x00, 0x07, 0x8F, 0x70, to ^ 0x80, to ^ 0x08, to ^ 0x10}) {
        const Pen pen = from == -2 ? kUnknown : from == -1 ? kReset : holding(from & 0xFF);
        std::string bytes = "\x1b[0m";
        if (from == -2) bytes += "\x1b[5;35;46m";
        if (from >= 0)
          append_pen_change(bytes, kUnknown, pen.attribute, TerminalProfile{.colours = mode});
        append_pen_change(bytes, pen, static_cast<std::uint8_t>(to),
                          TerminalProfile{.colours = mode});
        testing::EmulatedTerminal terminal(1, 2, mode);
        terminal.feed(bytes + "X");
        const testing::ShownCell cell = terminal.cell(1, 1);
        ASSERT_TRUE(cell.foreground == foreground_of(to) && cell.background == background_of(to) &&
                    cell.blink == blinks(to))
            << "mode " << static_cast<int>(mode) << " from " << from << " to " << to;
      }
    }
  }
}

}  // namespace
}  // namespace bbs
