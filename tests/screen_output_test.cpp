// The renderer read back through a real terminal emulator: what the terminal shows after every
// update must be the page, whatever changed, in every colour mode and on any terminal size.
#include "render/screen_output.h"

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "render/glyphs.h"
#include "render/terminal_families.h"
#include "show_script.h"
#include "support/fingerprint.h"
#include "support/show_directory.h"
#include "support/terminal_bytes.h"
#include "support/vterm_screen.h"
#include "update_cost.h"

namespace bbs {
namespace {

using testing::difference_outside_page;
using testing::EmulatedTerminal;
using testing::RightMargin;
using testing::ShownCell;
using testing::stray_byte_for;
using testing::stray_control_byte;
using testing::through_line_discipline;

// An xterm's profile, as its terminal type gives it, in a colour mode.
TerminalProfile xterm_of(ColourMode mode) {
  TerminalProfile profile = profile_for_terminal_type("xterm");
  profile.colours = mode;
  return profile;
}

constexpr ColourMode kModes[] = {ColourMode::ansi16, ColourMode::palette256, ColourMode::truecolor};

// Seeded and the same on every platform: std::mt19937 is fully specified, its distributions are
// not, so ranges are taken by remainder.
struct Random {
  std::mt19937 engine;
  explicit Random(unsigned seed) : engine(seed) {}
  int below(int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); }
  int between(int low, int high) { return low + below(high - low + 1); }
  std::uint8_t byte() { return static_cast<std::uint8_t>(engine() & 0xFF); }
};

// A page like a picture: every row made of runs of cells that share an attribute, holding any of
// the 256 character bytes and any attribute, blink included.
VideoBuffer random_page(Random& random) {
  VideoBuffer page;
  for (int row = 1; row <= kRows; ++row) {
    int column = 1;
    while (column <= kColumns) {
      const std::uint8_t attribute = random.byte();
      const int end = std::min(kColumns, column + random.between(0, 19));
      for (; column <= end; ++column) page.at(row, column) = Cell{random.byte(), attribute};
    }
  }
  return page;
}

// One change of the kinds the console makes: runs, scattered cells, whole rows, colours only,
// blink only, a scrolling window, changes either side of a row's end, sparse changes.
void change_page(VideoBuffer& page, Random& random) {
  const int row = random.between(1, kRows);
  const int start = random.between(1, kColumns);
  const std::uint8_t attribute = random.byte();
  switch (random.below(9)) {
    case 0: {  // a long run in one attribute
      const int end = std::min(kColumns, start + random.between(10, 79));
      for (int c = start; c <= end; ++c) page.at(row, c) = Cell{random.byte(), attribute};
      break;
    }
    case 1:  // scattered single cells
      for (int n = random.between(1, 12); n > 0; --n) {
        page.at(random.between(1, kRows), random.between(1, kColumns)) =
            Cell{random.byte(), random.byte()};
      }
      break;
    case 2:  // a whole row
      for (int c = 1; c <= kColumns; ++c) page.at(row, c) = Cell{random.byte(), attribute};
      break;
    case 3:  // colours only
      for (int c = start; c <= std::min(kColumns, start + random.between(0, 30)); ++c) {
        page.at(row, c).attribute = attribute;
      }
      break;
    case 4:  // blink only
      for (int c = start; c <= std::min(kColumns, start + random.between(0, 30)); ++c) {
        page.at(row, c).attribute ^= 0x80;
      }
      break;
    case 5:  // a window scrolled one cell left, a new character entering at its right edge
      for (int c = 17; c < 63; ++c) page.at(row, c) = page.at(row, c + 1);
      page.at(row, 63) = Cell{random.byte(), 0x07};
      break;
    case 6:  // the last cells of a row and the first of the next
      for (int c = 78; c <= kColumns; ++c) page.at(row, c) = Cell{random.byte(), attribute};
      if (row < kRows) {
        for (int c = 1; c <= 3; ++c) page.at(row + 1, c) = Cell{random.byte(), attribute};
      }
      break;
    case 7:  // every other or every third cell of a stretch, leaving short gaps between them
      for (int c = start, step = random.between(2, 3); c <= kColumns; c += step) {
        page.at(row, c).character = random.byte();
      }
      break;
    case 8:  // nothing at all
      break;
  }
}

ScreenRequest random_request(const VideoBuffer& page, Random& random) {
  ScreenRequest request{&page};
  request.cursor_visible = random.below(4) == 0;
  request.cursor_row = random.between(1, kRows);
  request.cursor_column = random.between(1, kColumns + 1);
  request.cursor_shape = random.below(2) == 0 ? CursorShape::underline : CursorShape::lower_half;
  return request;
}

// Where two terminals differ anywhere on the screen, the first such cell; empty when they match.
// A blank's foreground is not compared: it shows none; nor the bottom-right cell where the profile
// leaves it the blank of whichever erase came last.
std::string screen_difference(const EmulatedTerminal& a, const EmulatedTerminal& b,
                              const TerminalProfile& profile) {
  for (int row = 1; row <= a.rows(); ++row) {
    for (int column = 1; column <= a.columns(); ++column) {
      if (row == a.rows() && column == a.columns() && !profile.writes_bottom_right) continue;
      ShownCell x = a.cell(row, column);
      ShownCell y = b.cell(row, column);
      if (x.glyph == U' ' && !x.reverse) x.foreground = y.foreground;
      if (!(x == y)) {
        std::ostringstream s;
        s << "row " << row << " column " << column;
        return s.str();
      }
    }
  }
  return {};
}

// The output as the terminal receives it: through a pseudo-terminal's line discipline locally;
// a BBS terminal is a telnet caller, with nothing in between.
std::string as_received(std::string_view out, const TerminalProfile& profile) {
  if (profile.family == TerminalFamily::ansi_bbs) return std::string(out);
  return through_line_discipline(out);
}

// What the terminal shows after a first update straight from a fresh start.
std::unique_ptr<EmulatedTerminal> full_redraw(const ScreenRequest& request, int rows, int columns,
                                              const TerminalProfile& profile,
                                              std::optional<RightMargin> margin,
                                              bool avatar = false) {
  auto terminal = std::make_unique<EmulatedTerminal>(rows, columns, profile, margin);
  if (avatar) terminal->lose_one_number_positions();
  terminal->feed(take_over_sequence(profile.family));
  TerminalShown shown{.rows = rows, .columns = columns};
  std::string out;
  render_update(shown, request, profile, out);
  terminal->feed(as_received(out, profile));
  return terminal;
}

// Leaves the terminal as another program might have: coloured text everywhere, a pen set.
void scribble(EmulatedTerminal& terminal) {
  terminal.feed(testing::scribbling(terminal.rows(), terminal.columns()));
}

struct TerminalCase {
  const char* name;
  TerminalProfile profile;
  int rows;
  int columns;
  std::optional<RightMargin> margin = std::nullopt;
  bool avatar = false;  // an Avatar emulation: a CUP without both numbers is lost
  friend void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.name << " " << c.rows << "x" << c.columns;
  }
};

class RandomUpdates : public ::testing::TestWithParam<TerminalCase> {};

// After every update of a long random sequence the terminal shows the page cell for cell, the
// same as a full redraw would, with the cursor as requested; the output holds no stray control
// byte, and without cursor work it costs no more than the lower bound of its changes. A BBS
// terminal, which wraps and scrolls as soon as its last column is written unless autowrap is
// off, is libvterm with autowrap off (the take-over's CSI ? 7 l): a glyph in the last column
// leaves the cursor there, as on those terminals. Told which cells changed, the renderer sends
// the same bytes.
TEST_P(RandomUpdates, TerminalShowsThePageAfterEveryUpdate) {
  const TerminalCase& c = GetParam();
  const bool cp437 = c.profile.characters == CharacterSet::cp437;
  Random random(20 + static_cast<unsigned>(c.profile.colours) * 7 + static_cast<unsigned>(c.rows) +
                static_cast<unsigned>(c.profile.family) * 100 + (cp437 ? 200 : 0));
  VideoBuffer page = random_page(random);
  EmulatedTerminal terminal(c.rows, c.columns, c.profile, c.margin);
  if (c.avatar) terminal.lose_one_number_positions();
  scribble(terminal);
  terminal.feed(take_over_sequence(c.profile.family));
  TerminalShown shown{.rows = c.rows, .columns = c.columns};
  TerminalShown shown_told_changes = shown;
  for (int step = 0; step < 150; ++step) {
    SCOPED_TRACE("update " + std::to_string(step));
    const VideoBuffer previous = page;
    if (step > 0) {
      for (int n = random.between(1, 3); n > 0; --n) change_page(page, random);
    }
    const ScreenRequest request = random_request(page, random);
    const TerminalShown before = shown;
    std::string out;
    render_update(shown, request, c.profile, out);
    terminal.feed(as_received(out, c.profile));

    const PageChanges changes = changes_between(previous, page);
    ScreenRequest told_changes = request;
    told_changes.changes = &changes;
    std::string out_told_changes;
    render_update(shown_told_changes, told_changes, c.profile, out_told_changes);
    ASSERT_EQ(out_told_changes, out);

    ASSERT_EQ(terminal.difference_from(page), "");
    ASSERT_EQ(stray_byte_for(out, c.profile), "");
    ASSERT_FALSE(testing::line_drawing_left_on(out));
    ASSERT_EQ(screen_difference(
                  terminal, *full_redraw(request, c.rows, c.columns, c.profile, c.margin, c.avatar),
                  c.profile),
              "");
    ASSERT_EQ(terminal.cursor_visible(), request.cursor_visible);
    if (request.cursor_visible) {
      const int above = page_rows_above(c.rows, c.columns, page);
      EXPECT_EQ(terminal.cursor_row(),
                std::clamp(request.cursor_row - above, 1, std::min(kRows - above, c.rows)));
      EXPECT_EQ(terminal.cursor_column(), std::min({request.cursor_column, kColumns, c.columns}));
      if (capabilities_of(c.profile.family).cursor_shapes) {
        EXPECT_EQ(terminal.cursor_shape(), testing::vterm_cursor_shape(request.cursor_shape));
      }
    } else if (before.valid && !before.cursor_visible) {
      EXPECT_LE(out.size(), update_lower_bound(before, page, c.profile));
    }
  }
}

const char* character_set_name(CharacterSet characters) {
  switch (characters) {
    case CharacterSet::utf8:
      return "utf8";
    case CharacterSet::cp437:
      return "cp437";
    case CharacterSet::dec_graphics:
      return "dec";
  }
  return "?";
}

// The terminal type each family's row is tried as (its profile as a caller of that type gets it).
const char* type_of_family(const FamilyCapabilities& family) {
  switch (family.family) {
    case TerminalFamily::xterm:
      return "xterm";
    case TerminalFamily::ansi_bbs:
      return "ansi-bbs";
    case TerminalFamily::dec:
      return "vt100";
    case TerminalFamily::dumb:
      return "dumb";
  }
  return "";
}

// Every family's row, as the profile of a terminal type: in each colour mode it takes, in its own
// character set, on terminals of the page's size, smaller and bigger; and at the page's size in
// the other character set. Then terminals that differ at the right margin (one that wraps at once
// whatever it is told is sent a profile that leaves the bottom-right cell alone, as the BBS types
// are), one 24 rows high, SyncTERM, an Avatar emulation and the Linux console.
std::vector<TerminalCase> terminal_cases() {
  static std::vector<std::string> names;  // the cases' names, alive as long as the cases
  names.reserve(64);
  std::vector<TerminalCase> cases;
  const char* mode_names[] = {"ansi16", "palette256", "truecolor"};
  for (const FamilyCapabilities& family : terminal_families()) {
    // Plain lines draw no page (tests/plain_lines_test).
    if (family.plain_lines) continue;
    const TerminalProfile typed = profile_for_terminal_type(type_of_family(family));
    for (ColourMode mode : kModes) {
      if (!family.colour_modes && mode != ColourMode::ansi16) continue;
      TerminalProfile profile = typed;
      profile.colours = mode;
      names.push_back(std::string(family.name) + "_" + character_set_name(family.characters) +
                      (family.colour_modes ? std::string("_") + mode_names[static_cast<int>(mode)]
                                           : std::string()));
      for (auto [rows, columns] : {std::pair{25, 80}, {20, 60}, {30, 100}}) {
        cases.push_back({names.back().c_str(), profile, rows, columns});
      }
    }
    for (CharacterSet other : {CharacterSet::utf8, CharacterSet::cp437}) {
      if (other == family.characters) continue;
      TerminalProfile profile = typed;
      profile.characters = other;
      names.push_back(std::string(family.name) + "_" + character_set_name(other));
      cases.push_back({names.back().c_str(), profile, 25, 80});
    }
    for (auto [margin, name] : {std::pair{RightMargin::wraps_at_once, "wraps_at_once"},
                                {RightMargin::one_past, "one_past"}}) {
      TerminalProfile profile = typed;
      if (margin == RightMargin::wraps_at_once) profile.writes_bottom_right = false;
      names.push_back(std::string(family.name) + "_" + name);
      for (auto [rows, columns] : {std::pair{25, 80}, {20, 60}}) {
        cases.push_back({names.back().c_str(), profile, rows, columns, margin});
      }
    }
    names.push_back(std::string(family.name) + "_24_rows");
    cases.push_back({names.back().c_str(), typed, 24, 80});
    cases.push_back({names.back().c_str(), typed, 24, 100});
  }
  for (auto [rows, columns] : {std::pair{25, 80}, {24, 80}, {20, 60}}) {
    cases.push_back({"syncterm", profile_for_terminal_type("syncterm"), rows, columns});
    cases.push_back({"avatar", profile_for_terminal_type("avatar"), rows, columns,
                     RightMargin::wraps_at_once, true});
  }
  cases.push_back({"linux", profile_for_terminal_type("linux"), 25, 80});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ModesAndSizes, RandomUpdates, ::testing::ValuesIn(terminal_cases()),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           return std::string(info.param.name) + "_" +
                                  std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.columns);
                         });

using testing::fingerprint;

// The exact bytes of a first update of a picture-like page and of 60 updates after it, in every
// colour mode, family and character set, with bright as bold, and on terminals of other sizes,
// as recorded: the tests above show that these bytes draw the page, and this one that a change
// meant to make the renderer cheaper leaves them as they were, down to the choice between two
// sequences of equal effect. A change of the bytes themselves records the new figures here.
TEST(ScreenOutput, BytesAreTheRecordedOnes) {
  struct Case {
    const char* name;
    TerminalProfile profile;
    int rows;
    int columns;
    std::size_t first_update_bytes;
    std::size_t bytes;
    std::uint64_t fingerprint;
  };
  const auto typed = [](const char* type, ColourMode colours = ColourMode::ansi16,
                        std::optional<CharacterSet> characters = std::nullopt) {
    TerminalProfile profile = profile_for_terminal_type(type, characters);
    if (colours != ColourMode::ansi16) profile.colours = colours;
    return profile;
  };
  const TerminalProfile xterm256 = typed("xterm", ColourMode::palette256);
  const TerminalProfile truecolor = typed("xterm", ColourMode::truecolor);
  const Case cases[] = {
      {"xterm 16", typed("xterm"), 25, 80, 5844, 15867, 0xb68cb918ea85c30e},
      {"xterm 256", xterm256, 25, 80, 7976, 21130, 0x88333c1563682d02},
      {"xterm truecolor", truecolor, 25, 80, 10217, 26626, 0xf4862633ea53c91c},
      {"xterm truecolor 24 rows", truecolor, 24, 80, 9784, 24984, 0x2264d9e467e4ffe},
      {"xterm 256 smaller", xterm256, 20, 60, 4838, 12606, 0x4f5943afc8a33bcc},
      {"xterm 16 bigger", typed("xterm"), 30, 100, 5780, 15761, 0xaffd285483ce8cbc},
      {"xterm cp437", typed("xterm", ColourMode::ansi16, CharacterSet::cp437), 25, 80, 3938, 11087,
       0xb393d04ed79562d0},
      {"linux, bright as bold", typed("linux"), 25, 80, 6090, 16481, 0xa8fb55b5c82e49d2},
      {"linux 24 rows", typed("linux"), 24, 80, 5843, 15626, 0xfe0e5b4c85d05c84},
      {"bbs cp437", typed("ansi-bbs"), 25, 80, 4183, 11673, 0x92880c7361bf6877},
      {"bbs cp437 24 rows", typed("ansi-bbs"), 24, 80, 4011, 11024, 0x5f6054d7fdafbabb},
      {"bbs utf8", typed("ansi-bbs", ColourMode::ansi16, CharacterSet::utf8), 25, 80, 6089, 16451,
       0x5f062d3335847dc2},
      {"syncterm", typed("syncterm"), 25, 80, 4184, 11676, 0x28d62ae6a742ee36},
      {"avatar", typed("avatar"), 25, 80, 4234, 11769, 0xbfa3834a7103aa60},
      {"dec", typed("vt100"), 25, 80, 6293, 16619, 0x976bab07ea012c10},
      {"dec bigger", typed("vt100"), 30, 100, 6229, 16513, 0xbf5a63afa54115e4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Random random(11);
    VideoBuffer page = random_page(random);
    TerminalShown shown{.rows = c.rows, .columns = c.columns};
    std::size_t first_update_bytes = 0;
    std::size_t bytes = 0;
    std::uint64_t hash = fingerprint("");
    for (int step = 0; step <= 60; ++step) {
      if (step > 0) {
        for (int n = random.between(1, 3); n > 0; --n) change_page(page, random);
      }
      std::string out;
      render_update(shown, random_request(page, random), c.profile, out);
      if (step == 0) first_update_bytes = out.size();
      bytes += out.size();
      hash = fingerprint(out, hash);
    }
    EXPECT_EQ(first_update_bytes, c.first_update_bytes);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(hash, c.fingerprint) << std::hex << "0x" << hash;
  }
}

// The first update and the one after a resize erase whatever the terminal showed and draw the
// page at the top-left: the part that fits on a smaller terminal, blanks beyond it on a bigger.
TEST(ScreenOutput, RedrawAfterResizeShowsThePageTopLeft) {
  Random random(7);
  const VideoBuffer page = random_page(random);
  for (ColourMode mode : kModes) {
    EmulatedTerminal terminal(kRows, kColumns, mode);
    scribble(terminal);
    TerminalShown shown;
    for (auto [rows, columns] :
         {std::pair{25, 80}, {20, 60}, {30, 100}, {24, 80}, {25, 79}, {kRows, kColumns}}) {
      SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
      if (rows != terminal.rows() || columns != terminal.columns()) {
        terminal.resize(rows, columns);
        scribble(terminal);
      }
      shown.rows = rows;
      shown.columns = columns;
      shown.valid = false;
      std::string out;
      // The cursor left at the top-left, where the next redraw starts: the terminal may have
      // moved it meanwhile.
      render_update(shown, ScreenRequest{&page, 1, 1, true}, xterm_of(mode), out);
      terminal.feed(out);
      EXPECT_EQ(terminal.difference_from(page), "");
      EXPECT_EQ(difference_outside_page(terminal), "");
    }
  }
}

// On a terminal 24 rows high the rows shown move when the page's last row empties (the picture,
// rows 2-25, gives way to the credits, rows 1-24): every row is drawn again, so a cell the same in
// both pages, now one row lower on the terminal, does not keep what stood there before.
TEST(ScreenOutput, RowsShownMovingOnA24RowTerminalRedrawEveryRow) {
  VideoBuffer picture;
  picture.at(3, 1) = Cell{'A', 0x07};  // shown on the terminal's row 2
  picture.at(4, 1) = Cell{'B', 0x07};  // shown on row 3
  picture.at(kRows, 1) = Cell{'Z', 0x07};
  VideoBuffer credits = picture;  // the same 'A' and 'B', the last row empty
  credits.at(kRows, 1) = Cell{' ', 0x07};
  const TerminalProfile profiles[] = {
      TerminalProfile{},
      TerminalProfile{.family = TerminalFamily::ansi_bbs, .characters = CharacterSet::cp437}};
  for (const TerminalProfile& profile : profiles) {
    SCOPED_TRACE(profile.family == TerminalFamily::ansi_bbs ? "bbs" : "xterm");
    EmulatedTerminal terminal(kRows - 1, kColumns, profile);
    terminal.feed(take_over_sequence(profile.family));
    TerminalShown shown{.rows = kRows - 1, .columns = kColumns};
    for (const VideoBuffer* page : {&picture, &credits}) {
      std::string out;
      render_update(shown, ScreenRequest{page}, profile, out);
      terminal.feed(as_received(out, profile));
      EXPECT_EQ(terminal.difference_from(*page), "");
    }
    EXPECT_EQ(terminal.text_at(3, 1, 1), "A");
    EXPECT_EQ(terminal.text_at(4, 1, 1), "B");
  }
}

// Every character byte shows as its code page 437 glyph in its own cell: the control bytes as
// their text-screen graphics, 0x00 and 0xFF as blanks, and none of them acts on the terminal.
TEST(ScreenOutput, EveryCharacterByteShowsItsGlyph) {
  VideoBuffer page;
  for (int byte = 0; byte < 256; ++byte) {
    page.at(1 + byte / kColumns, 1 + byte % kColumns) = Cell{static_cast<std::uint8_t>(byte), 0x1E};
  }
  // A second copy of the bytes most likely to do harm, ending in the page's last cell.
  const std::uint8_t harmful[] = {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x1B, 0x7F, 0x9B, 0xFF};
  for (std::size_t i = 0; i < std::size(harmful); ++i) {
    page.at(kRows, kColumns - static_cast<int>(std::size(harmful) - 1 - i)) =
        Cell{harmful[i], 0x07};
  }
  const std::pair<std::uint8_t, char32_t> known[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x08, U'\u25D8'}, {0x0A, U'\u25D9'},
      {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x9B, U'\u00A2'}, {0xB0, U'\u2591'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xFE, U'\u25A0'}, {0xFF, U' '},
  };
  for (ColourMode mode : kModes) {
    TerminalShown shown;
    std::string out;
    render_update(shown, ScreenRequest{&page}, xterm_of(mode), out);
    EXPECT_EQ(stray_control_byte(out), "");
    EmulatedTerminal terminal(kRows, kColumns, mode);
    terminal.feed(out);
    EXPECT_EQ(terminal.difference_from(page), "");
    for (auto [byte, glyph] : known) {
      EXPECT_EQ(terminal.cell(1 + byte / kColumns, 1 + byte % kColumns).glyph, glyph)
          << "byte " << int{byte};
    }
    EXPECT_EQ(terminal.bells(), 0);
  }
}

// Cursor visibility, shape and position follow the requests, also when cells are drawn in
// between and the terminal's own cursor has to be brought back.
TEST(ScreenOutput, CursorFollowsTheRequests) {
  struct Step {
    bool visible;
    CursorShape shape;
    int row, column;
    int shown_row, shown_column;
  };
  const Step steps[] = {
      {false, CursorShape::underline, 19, 35, 0, 0},
      {true, CursorShape::underline, 19, 48, 19, 48},
      {true, CursorShape::underline, 19, 49, 19, 49},
      {true, CursorShape::lower_half, 19, 49, 19, 49},
      {true, CursorShape::lower_half, 20, 81, 20, 80},  // just past the last column
      {true, CursorShape::underline, 25, 1, 25, 1},
      {false, CursorShape::underline, 25, 1, 0, 0},
      {true, CursorShape::underline, 1, 1, 1, 1},
  };
  VideoBuffer page;
  EmulatedTerminal terminal(kRows, kColumns);
  TerminalShown shown;
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(n));
    page.at(1 + n, 10 + n) = Cell{static_cast<std::uint8_t>('a' + n), 0x07};  // moves the cursor
    ++n;
    std::string out;
    render_update(shown, ScreenRequest{&page, step.row, step.column, step.visible, step.shape},
                  xterm_of(ColourMode::ansi16), out);
    terminal.feed(out);
    EXPECT_EQ(terminal.difference_from(page), "");
    ASSERT_EQ(terminal.cursor_visible(), step.visible);
    if (step.visible) {
      EXPECT_EQ(terminal.cursor_row(), step.shown_row);
      EXPECT_EQ(terminal.cursor_column(), step.shown_column);
      EXPECT_EQ(terminal.cursor_shape(), testing::vterm_cursor_shape(step.shape));
    }
  }
}

// Between two changed cells of a row, a short stretch of unchanged cells in the pen is written
// again rather than jumped over, as long as that is shorter than the move (and pen changes).
TEST(ScreenOutput, ShortGapsAreWrittenOverWhenThatIsShorter) {
  struct Case {
    const char* name;
    int gap;
    std::uint8_t gap_attribute;
    bool shorter_than_bound;
  };
  const Case cases[] = {
      {"one blank in the pen", 1, 0x07, true},
      {"two blanks in the pen", 2, 0x07, true},
      {"ten blanks: a move is shorter", 10, 0x07, false},
      {"one blank in another colour", 1, 0x0F, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoBuffer page;
    for (int i = 0; i < c.gap; ++i) page.at(19, 21 + i).attribute = c.gap_attribute;
    TerminalShown shown;
    std::string out;
    render_update(shown, ScreenRequest{&page}, xterm_of(ColourMode::ansi16), out);
    EmulatedTerminal terminal(kRows, kColumns);
    terminal.feed(out);

    page.at(19, 20).character = 'a';
    page.at(19, 21 + c.gap).character = 'b';
    const std::size_t bound = update_lower_bound(shown, page, ColourMode::ansi16);
    out.clear();
    render_update(shown, ScreenRequest{&page}, xterm_of(ColourMode::ansi16), out);
    terminal.feed(out);
    EXPECT_EQ(terminal.difference_from(page), "");
    if (c.shorter_than_bound) {
      EXPECT_LT(out.size(), bound);
    } else {
      EXPECT_EQ(out.size(), bound);
    }
  }
}

// The marquee's scroll frames: each rewrites most of a 47-cell window on row 19. The update
// stays within 1.25 times the lower bound of its changed cells, in every colour mode.
TEST(ScreenOutput, MarqueeScrollFramesStayNearTheLowerBound) {
  const std::string message =
      "Ghost Meadow BBS - (555) 014-2288 - SysOp: Wolfhammer - KRaQ World HQ - Harbour Net WHQ - "
      "VectorNet WHQ - TRoDz Member Board - Tempest! Site - Vaults of the Lost";
  const std::string padded = message + std::string(46, ' ');
  Random random(3);
  for (ColourMode mode : kModes) {
    VideoBuffer page = random_page(random);
    TerminalShown shown;
    std::string out;
    render_update(shown, ScreenRequest{&page}, xterm_of(mode), out);
    EmulatedTerminal terminal(kRows, kColumns, mode);
    terminal.feed(out);
    std::size_t total = 0;
    std::size_t total_bound = 0;
    for (std::size_t j = 0; j + 47 <= padded.size(); ++j) {
      for (int c = 0; c < 47; ++c) {
        page.at(19, 17 + c) = Cell{static_cast<std::uint8_t>(padded[j + c]), 0x07};
      }
      const std::size_t bound = update_lower_bound(shown, page, mode);
      out.clear();
      render_update(shown, ScreenRequest{&page, 20, 1}, xterm_of(mode), out);
      terminal.feed(out);
      ASSERT_EQ(terminal.difference_from(page), "") << "frame " << j;
      // The first frame also recolours the window from the picture's attributes.
      if (j == 0) continue;
      EXPECT_LE(out.size() * 4, bound * 5) << "frame " << j;
      total += out.size();
      total_bound += bound;
    }
    EXPECT_LE(total * 4, total_bound * 5);
  }
}

TEST(ScreenOutput, ColourModeComesFromTheEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColourMode mode;
  };
  const Case cases[] = {
      {"truecolor", "xterm", ColourMode::truecolor},
      {"24bit", nullptr, ColourMode::truecolor},
      {nullptr, "xterm-256color", ColourMode::palette256},
      {"", "tmux-256color", ColourMode::palette256},
      {"yes", "screen-256color", ColourMode::palette256},
      {nullptr, "xterm", ColourMode::ansi16},
      {nullptr, "linux", ColourMode::ansi16},
      {nullptr, nullptr, ColourMode::ansi16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colour_mode_from_environment(c.colorterm, c.term), c.mode)
        << (c.colorterm ? c.colorterm : "(unset)") << " " << (c.term ? c.term : "(unset)");
  }
}

}  // namespace
}  // namespace bbs

namespace bbs {
namespace {

// The show's pages from the shipped picture, drawn one after another as a caller of each type
// gets them: the credits page, erased in a look the terminal's erase gives and its two lines
// written, takes at most 150 bytes, and every page reads back as it is.
TEST(ScreenOutput, CreditsPageTakesAtMost150BytesInEveryFamily) {
  const bench::ShowScript script = bench::build_show_script(testing::shipped_picture_page());
  const struct {
    const char* type;
    ColourMode colours;
    bool avatar;
  } cases[] = {
      {"xterm", ColourMode::ansi16, false},    {"xterm", ColourMode::palette256, false},
      {"xterm", ColourMode::truecolor, false}, {"linux", ColourMode::ansi16, false},
      {"ansi-bbs", ColourMode::ansi16, false}, {"syncterm", ColourMode::ansi16, false},
      {"avatar", ColourMode::ansi16, true},    {"vt100", ColourMode::ansi16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(static_cast<int>(c.colours)));
    TerminalProfile profile = profile_for_terminal_type(c.type);
    profile.colours = c.colours;
    EmulatedTerminal terminal(kRows, kColumns, profile,
                              c.avatar ? std::optional(RightMargin::wraps_at_once) : std::nullopt);
    if (c.avatar) terminal.lose_one_number_positions();
    terminal.feed(take_over_sequence(profile.family));
    TerminalShown shown;
    for (const bench::ShowUpdate& update : script.updates) {
      std::string out;
      render_update(shown, bench::screen_request(update), profile, out);
      terminal.feed(as_received(out, profile));
      ASSERT_EQ(terminal.difference_from(update.page), "");
      if (update.kind == bench::UpdateKind::credits) {
        EXPECT_LE(out.size(), 150u);
      }
    }
  }
}

}  // namespace
}  // namespace bbs
