// The picture through the real program in a pseudo-terminal: the shipped screen image as the
// terminal shows it, ones that cannot be loaded, and one holding every byte value.
#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "show/marquee.h"
#include "support/marquee_pages.h"
#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

// Whether a terminal fed what the program wrote showed `picture` at some moment: the screen is
// looked at before every escape sequence (where one update may end and the next begin), so that
// a reader slow enough to take the page and the first frame in one read still sees the moment
// between them.
struct PictureMoment {
  testing::EmulatedTerminal screen;
  const VideoBuffer& picture;
  std::size_t fed = 0;
  bool seen = false;

  bool seen_in(const std::string& output) {
    while (!seen && fed < output.size()) {
      const std::size_t next = output.find('\x1b', fed + 1);
      const std::size_t end = next == std::string::npos ? output.size() : next;
      screen.feed(std::string_view(output).substr(fed, end - fed));
      fed = end;
      seen = screen.difference_from(picture).empty() && !screen.cursor_visible();
    }
    return seen;
  }
};

TEST(PictureEndToEnd, TheShippedPictureFillsTheScreenDuringTheOpeningPause) {
  for (ColourMode mode : {ColourMode::ansi16, ColourMode::palette256, ColourMode::truecolor}) {
    SCOPED_TRACE(static_cast<int>(mode));
    testing::ShowDirectory show;
    testing::PtyOptions options = testing::in_directory(show.path());
    options.colour_mode = mode;
    testing::PtySession session(options);
    ASSERT_TRUE(session.wait_until_under_way());
    session.type("\r");
    const VideoBuffer picture = testing::shipped_picture_page();
    PictureMoment moment{.screen = testing::EmulatedTerminal(options.rows, options.columns,
                                                             TerminalProfile{.colours = mode}),
                         .picture = picture};
    EXPECT_TRUE(session.wait_for([&](const testing::EmulatedTerminal&) {
      return moment.seen_in(session.output());
    })) << moment.screen.difference_from(picture);
  }
}

// A picture that cannot be loaded: its report on row 2 of the cleared screen, the key wait line
// on row 4, nothing drawn of the picture.
TEST(PictureEndToEnd, APictureThatCannotBeLoadedEndsWithItsReportAndTheKeyWait) {
  struct Case {
    const char* name;
    std::optional<std::string> picture;  // what the file "plax.bin" holds, if there is one
    bool directory;                      // "plax.bin" is a directory
    const char* report;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false, "File not found in module QT-RM5   at address 1F2E:0052"},
      {"five bytes, shorter than its header", std::string("\xFD\x00\xB8\x00\x00", 5), false,
       "Bad file mode in module QT-RM5   at address 1F2E:0052"},
      {"a directory", std::nullopt, true,
       "Path/File access error in module QT-RM5   at address 1F2E:0052"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    if (c.picture) dir.write("plax.bin", *c.picture);
    if (c.directory) std::filesystem::create_directory(dir.path() / "plax.bin");
    testing::PtyOptions options = testing::in_directory(dir.path());
    // Standard error apart: the note that follows the report is image_failure_note's to test.
    options.error_output = testing::ErrorOutput::pipe;
    testing::PtySession session(options);
    ASSERT_TRUE(session.wait_for_text(4, 1, "Hit any key to return to system"));
    EXPECT_EQ(session.screen().text(), "\n" + std::string(c.report) +
                                           "\n\nHit any key to return to system\n" +
                                           std::string(21, '\n'));
    session.type_until_ended(" ");
    const testing::ExitResult result = session.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(session.screen().cursor_visible());
    EXPECT_EQ(session.screen().cursor_row(), 5);
    EXPECT_EQ(testing::not_given_back(session), "");
    EXPECT_EQ(testing::stray_control_byte(session.output()), "");
  }
}

// The glyph the code page 437 text screen shows for each character byte, written out here again
// rather than taken from the program, so that a fault in its table shows as a difference: the
// graphics of the control bytes, ASCII, the house, and the upper half as Unicode maps it. 0x00
// and 0xFF (no-break space) show as blanks.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8
};

char32_t code_page_437(std::uint8_t byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return kHighGlyphs[byte - 0x80];
}

// A picture of every character byte and every attribute byte: it opens with escape sequences
// spelled out in its characters (an erase, a window title, a cursor position query, 8-bit CSI,
// a device control string), then counts the characters up from 0 and the attributes down from
// 255, so each of the 256 values is in both positions more than once.
VideoBuffer hostile_page() {
  constexpr std::string_view kSequences =
      "\x1b[2J\x1b]0;title\x07\x1b[6n\x9b"
      "6n\x1bP+q544e\x1b\\\x00\x1b[?1049h\x0d\x0a\x08\x7f";
  VideoBuffer page;
  for (int i = 0; i < kRows * kColumns; ++i) {
    const std::uint8_t character = static_cast<std::size_t>(i) < kSequences.size()
                                       ? static_cast<std::uint8_t>(kSequences[i])
                                       : static_cast<std::uint8_t>(i);
    page.cells[static_cast<std::size_t>(i)] = Cell{character, static_cast<std::uint8_t>(255 - i)};
  }
  return page;
}

// The screen image file of `page`: marker 0xFD, segment 0xB800, offset 0, length 4000, each word
// least significant byte first, then the cells, character byte and attribute byte.
std::string screen_image_of(const VideoBuffer& page) {
  std::string bytes = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};
  for (const Cell& cell : page.cells) {
    bytes += static_cast<char>(cell.character);
    bytes += static_cast<char>(cell.attribute);
  }
  return bytes;
}

// Where the terminal does not show `page` as the text screen would, outside the marquee's window
// (which the marquee draws over): the first such cell, described. Colours come from the
// attribute's bits: foreground 0-3, background 4-6, blink 7.
std::string difference_outside_window(const testing::EmulatedTerminal& screen,
                                      const VideoBuffer& page) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (row == kMarqueeRow && column >= kWindowLeftColumn && column <= kWindowRightColumn) {
        continue;
      }
      // The terminal's bottom-right cell is never written, so that no terminal scrolls.
      if (row == kRows && column == kColumns) continue;
      const Cell& want = page.at(row, column);
      const testing::ShownCell expected{code_page_437(want.character), want.attribute & 0x0F,
                                        (want.attribute >> 4) & 0x07, (want.attribute & 0x80) != 0};
      const testing::ShownCell shown = screen.cell(row, column);
      if (!(shown == expected)) {
        std::ostringstream s;
        s << "row " << row << " column " << column << ": character " << int{want.character}
          << " attribute " << int{want.attribute} << " shown as U+" << std::hex
          << static_cast<unsigned>(shown.glyph) << std::dec << " fg " << shown.foreground << " bg "
          << shown.background << " blink " << shown.blink;
        return s.str();
      }
    }
  }
  return {};
}

TEST(PictureEndToEnd, EveryByteOfAPictureIsShownAsItsGlyphAndColoursAndNeverActsOnTheTerminal) {
  testing::TempDir dir;
  const VideoBuffer page = hostile_page();
  dir.write("plax.bin", screen_image_of(page));
  testing::PtySession session(testing::in_directory(dir.path()));
  ASSERT_TRUE(session.wait_until_under_way());
  session.type("\r");

  EXPECT_TRUE(session.wait_for([&](const testing::EmulatedTerminal& screen) {
    return difference_outside_window(screen, page).empty();
  })) << difference_outside_window(session.screen(), page);
  // The bytes that would act on a terminal if sent as they are, each seen as its glyph.
  struct Known {
    std::uint8_t character;
    char32_t glyph;
  };
  for (const Known& known : {Known{0x00, U' '}, Known{0x07, U'\u2022'}, Known{0x0A, U'\u25D9'},
                             Known{0x0D, U'\u266A'}, Known{0x1B, U'\u2190'}, Known{0x7F, U'\u2302'},
                             Known{0x9B, U'\u00A2'}, Known{0xFF, U' '}}) {
    const int at = 256 + known.character;  // in the second count from 0
    EXPECT_EQ(page.cells[static_cast<std::size_t>(at)].character, known.character);
    EXPECT_EQ(session.screen().cell(at / kColumns + 1, at % kColumns + 1).glyph, known.glyph)
        << int{known.character};
  }
  EXPECT_TRUE(session.wait_for([&](const testing::EmulatedTerminal& screen) {
    return testing::frame_on_screen(screen, page) >= 60 &&
           testing::shows_a_marquee_frame(screen, page);
  })) << "the marquee plays over the picture";

  ASSERT_TRUE(session.wait_for_text(1, 1, "Ghost Meadow BBS advertisement"));
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(session.screen().bells(), 0);
  EXPECT_EQ(testing::stray_control_byte(session.output()), "");
  EXPECT_EQ(testing::not_given_back(session), "");
}

}  // namespace
}  // namespace bbs
