// A page whose attribute bit 7 is a bright background (iCE colours), drawn for each kind of
// terminal: exactly where the terminal can show one (xterm kin in every colour mode, SyncTERM in
// its bright-background mode), as blink elsewhere, and the mode given back at the end.
#include <string>

#include <gtest/gtest.h>

#include "console/text_console.h"
#include "host/headless_host.h"
#include "render/screen_output.h"
#include "support/terminal_bytes.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

// Bright backgrounds over plain ones: bit 7 set on most, blink-free cells between.
VideoBuffer bright_page() {
  VideoBuffer page;
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 32; ++column) {
      const int background = (column - 1) % 16;
      const int foreground = (row * 5 + column) % 16;
      page.at(row, column) = Cell{static_cast<std::uint8_t>('A' + column % 26),
                                  static_cast<std::uint8_t>(foreground | background << 4)};
    }
  }
  return page;
}

struct TerminalCase {
  const char* type;
  ColourMode colours;
  bool exact;  // shows the bright backgrounds; otherwise they blink on the 8 backgrounds
};

const TerminalCase kTerminals[] = {
    {"xterm", ColourMode::ansi16, true},    {"xterm-256color", ColourMode::palette256, true},
    {"xterm", ColourMode::truecolor, true}, {"syncterm", ColourMode::ansi16, true},
    {"ansi", ColourMode::ansi16, false},    {"vt100", ColourMode::ansi16, false},
    {"linux", ColourMode::ansi16, false},
};

TerminalProfile profile_of(const TerminalCase& c) {
  TerminalProfile profile = profile_for_terminal_type(c.type);
  if (c.colours == ColourMode::truecolor) profile.colours = ColourMode::truecolor;
  return profile;
}

// Draws `request`'s page as it stands, then as `request` asks (the change redraws it all), on
// `terminal`, checking that nothing but the renderer's own sequences is sent.
void draw_then_draw_again(testing::EmulatedTerminal& terminal, TerminalShown& shown,
                          const TerminalProfile& profile, const ScreenRequest& request) {
  std::string out;
  render_update(shown, ScreenRequest{request.page}, profile, out);
  render_update(shown, request, profile, out);
  terminal.feed(out);
  EXPECT_EQ(testing::stray_byte_for(out, profile), "");
}

TEST(BrightBackgrounds, EachTerminalShowsThemExactlyOrAsBlink) {
  const VideoBuffer page = bright_page();
  for (const TerminalCase& c : kTerminals) {
    SCOPED_TRACE(std::string(c.type) + (c.colours == ColourMode::truecolor ? " truecolor" : ""));
    const TerminalProfile profile = profile_of(c);
    testing::EmulatedTerminal terminal(kRows, kColumns, profile);
    TerminalShown shown;
    draw_then_draw_again(terminal, shown, profile,
                         ScreenRequest{.page = &page, .bright_backgrounds = true});
    EXPECT_EQ(terminal.difference_from(page, c.exact), "");

    // Given back, a terminal in the bright-background mode leaves it.
    const std::string back =
        give_back_sequence(profile.family, 25, 1, shown.bright_background_mode);
    EXPECT_EQ(back.find("\x1b[?33h"), std::string::npos);
    EXPECT_EQ(back.find("\x1b[?33l") != std::string::npos, shown.bright_background_mode);
    terminal.feed(back);
    EXPECT_EQ(terminal.difference_from(page, c.exact && profile.family != TerminalFamily::ansi_bbs),
              "");
  }
}

TEST(BrightBackgrounds, TheConsoleCarriesThemToTheHost) {
  HeadlessHost host;
  host.profile = profile_for_terminal_type("syncterm");
  TextConsole console(host);
  console.page() = bright_page();
  console.bright_backgrounds = true;
  present(console);
  testing::EmulatedTerminal terminal(kRows, kColumns, host.profile);
  terminal.feed(host.output);
  EXPECT_EQ(terminal.difference_from(console.page(), true), "");
  host.give_back(25, 1);
  EXPECT_NE(host.output.find("\x1b[?33l"), std::string::npos);
}

// A palette of the page's own: every colour a level apart from the text-mode ones.
std::array<Rgb, 16> own_palette() {
  std::array<Rgb, 16> palette{};
  for (std::size_t colour = 0; colour < palette.size(); ++colour) {
    const auto level = static_cast<std::uint8_t>(colour * 16 + 3);
    palette[colour] = Rgb{level, static_cast<std::uint8_t>(255 - level), 7};
  }
  return palette;
}

TEST(PagePalette, TrueColourTerminalsGetThePagesOwnColoursTheOthersTheTextModeOnes) {
  const VideoBuffer page = bright_page();
  const std::array<Rgb, 16> palette = own_palette();
  for (const TerminalCase& c : kTerminals) {
    SCOPED_TRACE(std::string(c.type) + (c.colours == ColourMode::truecolor ? " truecolor" : ""));
    const TerminalProfile profile = profile_of(c);
    testing::EmulatedTerminal terminal(kRows, kColumns, profile);
    TerminalShown shown;
    draw_then_draw_again(
        terminal, shown, profile,
        ScreenRequest{.page = &page, .bright_backgrounds = true, .palette = &palette});
    if (c.colours != ColourMode::truecolor) {
      EXPECT_EQ(terminal.difference_from(page, c.exact), "");
      continue;
    }
    for (int row = 1; row <= 3; ++row) {
      for (int column = 1; column <= 32; ++column) {
        const std::uint8_t attribute = page.at(row, column).attribute;
        const auto rgb = [](Rgb c) { return std::uint32_t{c.red} << 16 | c.green << 8 | c.blue; };
        ASSERT_EQ(terminal.foreground_rgb(row, column), rgb(palette[foreground_of(attribute)]))
            << row << "," << column;
        ASSERT_EQ(terminal.background_rgb(row, column), rgb(palette[attribute >> 4]))
            << row << "," << column;
      }
    }
  }
}

}  // namespace
}  // namespace bbs
