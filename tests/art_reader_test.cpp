// Art files read into the page: the shipped picture exported in every format and read back cell
// for cell, small hand-written .ANS files for each rule of the reader, SAUCE records that lie,
// the limits, and the page drawn by the renderer as a terminal shows it.
#include "art/art_page.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art/ans_export.h"
#include "art/art_check.h"
#include "art/plain_picture.h"
#include "render/glyphs.h"
#include "render/screen_output.h"
#include "support/art_files.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

using testing::as_bytes;
using testing::sauce_bytes;
using testing::SauceFields;

std::string repeated(char c, int count) {
  return std::string(static_cast<std::size_t>(count), c);
}

// Reads from memory, with no file on disk. The name still matters: its extension helps to choose
// the format, and errors begin with it.
ArtRead read(const std::string& bytes, std::string_view name) {
  return read_art(as_bytes(bytes), name);
}

std::string all_findings(const ArtPage& page) {
  std::string text;
  for (const ArtFinding& finding : page.findings)
    text += finding.where + ": " + finding.text + "\n";
  return text;
}

// The first cell where two pages differ, described; empty when they are the same.
std::string page_difference(const VideoBuffer& expected, const VideoBuffer& actual) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell want = expected.at(row, column), got = actual.at(row, column);
      if (!(want == got)) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": expected " +
               std::to_string(want.character) + "/" + std::to_string(want.attribute) + ", got " +
               std::to_string(got.character) + "/" + std::to_string(got.attribute);
      }
    }
  }
  return {};
}

// One way to write the shipped page, and the format the reader must find in it. bytes is a plain
// function pointer, so the lambdas in the table may capture nothing; name is both the trace and
// the file name handed to the reader.
struct ShippedExport {
  const char* name;
  std::string (*bytes)(const VideoBuffer&);
  ArtFormat format;
};

const ShippedExport kShippedExports[] = {
    {"plax.bin",
     [](const VideoBuffer&) {
       return std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7) +
              testing::bin_bytes(testing::shipped_page());
     },
     ArtFormat::screen_image},
    {"plax.ans",
     [](const VideoBuffer& page) {
       ArtPage art;
       art.cells = page;
       return export_ans(art, "Ghost Meadow");
     },
     ArtFormat::ans},
    {"plax.bin", testing::bin_bytes, ArtFormat::bin},
    {"PLAX.BIN",
     [](const VideoBuffer& page) {
       // BinaryText gives its width in the file type as half the columns, so 40 stands for 80. The
       // file size counts the art alone, without the record that follows.
       return testing::bin_bytes(page) +
              sauce_bytes({.file_size = kPageBytes, .data_type = 5, .file_type = 40});
     },
     ArtFormat::bin},
    {"plax.xb", [](const VideoBuffer& page) { return testing::xbin_bytes(page, {}); },
     ArtFormat::xbin},
    {"plax.xb",
     [](const VideoBuffer& page) { return testing::xbin_bytes(page, {.compressed = true}); },
     ArtFormat::xbin},
    {"plax.data",
     [](const VideoBuffer& page) {
       // In an XBin file the palette and the font lie between the header and the cells, so a
       // reader that skips them by a wrong length takes the cells from the wrong place.
       return testing::xbin_bytes(page, {.compressed = true, .palette = true, .font_height = 16});
     },
     ArtFormat::xbin},
};

TEST(ArtReader, ShippedPictureReadsBackCellForCellInEveryFormat) {
  const VideoBuffer shipped = testing::shipped_page();
  for (const ShippedExport& format : kShippedExports) {
    SCOPED_TRACE(format.name);
    const std::string bytes = format.bytes(shipped);
    const ArtRead result = read(bytes, format.name);
    ASSERT_TRUE(result.page) << result.error;
    EXPECT_EQ(result.page->format, format.format);
    EXPECT_EQ(page_difference(shipped, result.page->cells), "");
    EXPECT_FALSE(result.page->bright_backgrounds);
    EXPECT_EQ(result.page->art_width, kColumns);
    EXPECT_EQ(result.page->art_height, kRows);
  }
  // The shipped file itself, from its place on disk.
  const ArtRead file = read_art_file(std::string(BBS_AD_SOURCE_DIR) + "/art/plax.bin");
  ASSERT_TRUE(file.page) << file.error;
  EXPECT_EQ(page_difference(shipped, file.page->cells), "");
  EXPECT_EQ(file.page->format, ArtFormat::screen_image);
  EXPECT_TRUE(file.page->findings.empty()) << all_findings(*file.page);
}

TEST(ArtReader, ArtThatStartsWithTheScreenImagesMarkerIsReadByItsExtension) {
  // 0xFD, then bytes whose fifth and sixth would announce a body of 0x3733 bytes, which the file
  // holds: no text page's segment, so not a screen image.
  const std::string ans = "\xFD\x1b[0;37m" + repeated('x', 0x3800);
  const ArtRead read_as_ans = read(ans, "start.ans");
  ASSERT_TRUE(read_as_ans.page) << read_as_ans.error;
  EXPECT_EQ(read_as_ans.page->format, ArtFormat::ans);
  EXPECT_EQ(read_as_ans.page->cells.at(1, 1), (Cell{0xFD, 0x07}));
  // A .BIN row whose first bytes would announce a body of 16 bytes: not a screen image either.
  const std::string bin = std::string("\xFD\x07\x00\x20\x07\x10\x00", 7) + repeated('\x07', 153);
  const ArtRead read_as_bin = read(bin, "start.bin");
  ASSERT_TRUE(read_as_bin.page) << read_as_bin.error;
  EXPECT_EQ(read_as_bin.page->format, ArtFormat::bin);
}

TEST(ArtReader, ExportCarriesTheTitleAndTheIceFlagInItsSauce) {
  ArtPage page;
  page.cells = testing::shipped_page();
  page.cells.at(3, 3) = Cell{'#', 0xCE};  // blink bit set: a bright red background with iCE
  page.bright_backgrounds = true;
  const std::string exported =
      export_ans(page, "A title longer than the thirty-five bytes SAUCE has");
  const ArtRead back = read(exported, "export.ans");
  ASSERT_TRUE(back.page) << back.error;
  EXPECT_EQ(page_difference(page.cells, back.page->cells), "");
  EXPECT_TRUE(back.page->bright_backgrounds);
  ASSERT_TRUE(back.page->sauce);
  // SAUCE holds 35 bytes of title, and this text is just that long; the rest is dropped without
  // failing the export.
  EXPECT_EQ(back.page->sauce->title, "A title longer than the thirty-five");
  EXPECT_EQ(back.page->sauce->width, 80);
  EXPECT_EQ(back.page->sauce->lines, 25);
  // The recorded size is that of the art alone: the one Ctrl-Z after it and the 128 bytes of the
  // SAUCE record make up the rest of the file. A comment block would break this sum.
  EXPECT_EQ(back.page->sauce->file_size + 1 + 128, exported.size());
}

TEST(ArtReader, ExportShowsThePageOnABbsTerminal) {
  // What a board's menu shows of the export: its bytes up to the Ctrl-Z, on a BBS terminal that
  // wraps at once, in code page 437 with bold as bright.
  ArtPage page;
  page.cells = testing::shipped_page();
  // A glyph in column 80 moves the cursor to row 3 by itself, so an export that added a line end
  // there would leave a blank row and shift the rest of the page down.
  page.cells.at(2, 80) = Cell{'>', 0x9E};  // blinking, at the end of a full row
  page.cells.at(7, 1) = Cell{0x1B, 0x4F};  // a character a terminal acts on: sent as a space
  const std::string exported = export_ans(page, "Ghost Meadow");
  const TerminalProfile profile = profile_for_terminal_type("ansi");
  testing::EmulatedTerminal terminal(kRows, kColumns, profile);
  // Past the Ctrl-Z stands the SAUCE record, whose bytes the terminal would draw as well.
  terminal.feed(exported.substr(0, exported.find('\x1a')));
  // Changed only after the export was made, so that export_ans had to deal with 0x1B itself; from
  // here on the page is what the terminal should show.
  page.cells.at(7, 1).character = ' ';
  // Each cell's own glyph: the export sends code page 437's control glyphs as they are, which
  // the renderer replaces by look-alikes.
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell want = page.cells.at(row, column);
      const testing::ShownCell got = terminal.cell(row, column);
      const char32_t glyph = want.character == 0xFF ? U'\u00A0' : glyph_code_point(want.character);
      ASSERT_EQ(got, (testing::ShownCell{glyph, foreground_of(want.attribute),
                                         background_of(want.attribute), blinks(want.attribute)}))
          << "row " << row << " column " << column;
    }
  }
}

// A cell a case expects: its row, column, character and attribute.
struct ExpectedCell {
  int row, column;
  char character;
  std::uint8_t attribute;
};

struct AnsCase {
  const char* name;
  std::string bytes;
  std::vector<ExpectedCell> cells;  // every other cell is blank
  std::string finding;              // a text some finding holds; "" for no finding at all
};

// Cases are traced from row 1, column 1. In the relative moves, 3 down and 5 right draw X at row
// 4, column 6, which leaves the cursor in column 7; 2 up and 2 left then put Y at row 2, column 5.
// The tab in column 3 is expected to lead to column 11, eight on. In the erase case ESC [2J clears
// what was drawn and takes the cursor home from row 5, so Z stands at row 1, column 1.
const std::vector<AnsCase>& ans_cases() {
  // ANSI counts red as 1 and blue as 4, the attribute the other way round: 1;31;44, bold red on
  // blue, gives foreground 4 + 8 and background 1, so 0x1C. Reverse turns green on black into 0x20
  // and blink stays as 0x80, together 0xA0; concealed text takes its background's colour, 0x44.
  // Some strings are split in two because a hex escape takes in the hex digits after it: "\x1b7B"
  // would be one escape and not ESC, 7, B.
  static const std::vector<AnsCase> cases = {
      {"a glyph in column 80 wraps at once",
       "\x1b[1;79HBCD",
       {{1, 79, 'B', 0x07}, {1, 80, 'C', 0x07}, {2, 1, 'D', 0x07}},
       ""},
      {"CR LF after a full row adds a row",
       "\x1b[1;80HB\r\nC",
       {{1, 80, 'B', 0x07}, {3, 1, 'C', 0x07}},
       ""},
      {"cursor saved and restored",
       "AB\x1b[s\x1b[5;10HX\x1b[uC",
       {{1, 1, 'A', 0x07}, {1, 2, 'B', 0x07}, {1, 3, 'C', 0x07}, {5, 10, 'X', 0x07}},
       ""},
      {"relative moves stop at the edges",
       "\x1b[3B\x1b[5CX\x1b[2A\x1b[2DY\x1b[99A\x1b[99DZ\x1b[200CW",
       {{4, 6, 'X', 0x07}, {2, 5, 'Y', 0x07}, {1, 1, 'Z', 0x07}, {1, 80, 'W', 0x07}},
       ""},
      {"CUP past the right edge stops at column 80",
       "\x1b[2;200HQ\x1b[0;0fR",
       {{2, 80, 'Q', 0x07}, {1, 1, 'R', 0x07}},
       ""},
      {"CUP past the page is cut", "\x1b[30;5HZ\x1b[1;1HA", {{1, 1, 'A', 0x07}}, "30 rows tall"},
      {"colours, bold, blink, reverse and concealed",
       "\x1b[1;31;44mR\x1b[0;5;32mG\x1b[7mV\x1b[0;8;36;41mH\x1b[mN",
       {{1, 1, 'R', 0x1C},
        {1, 2, 'G', 0x82},
        {1, 3, 'V', 0xA0},
        {1, 4, 'H', 0x44},
        {1, 5, 'N', 0x07}},
       ""},
      {"TAB, BS and CR",
       "ab\tc\rX\x08\x08Y\x1b[2;1Habc\b\bZ",
       {{1, 1, 'Y', 0x07},
        {1, 2, 'b', 0x07},
        {1, 11, 'c', 0x07},
        {2, 1, 'a', 0x07},
        {2, 2, 'Z', 0x07},
        {2, 3, 'c', 0x07}},
       ""},
      {"erase in line and in page in the pen's colours",
       "XXXX\x1b[3D\x1b[K\x1b[2;1H\x1b[44m\x1b[1KY\x1b[5;1H\x1b[0m\x1b[2JZ",
       {{1, 1, 'Z', 0x07}},
       ""},
      {"control glyphs are drawn",
       "\x01\x03\x7f",
       {{1, 1, '\x01', 0x07}, {1, 2, '\x03', 0x07}, {1, 3, '\x7f', 0x07}},
       ""},
      {"Ctrl-Z ends the art",
       "AB\x1a"
       "CD",
       {{1, 1, 'A', 0x07}, {1, 2, 'B', 0x07}},
       ""},
      {"OSC skipped, not shown",
       "\x1b]0;evil title\x07"
       "A\x1b]8;;x\x1b\\B",
       {{1, 1, 'A', 0x07}, {1, 2, 'B', 0x07}},
       "2 sequences skipped: operating system command"},
      {"DCS skipped", "\x1bP1$r\x1b\\A", {{1, 1, 'A', 0x07}}, "device control"},
      {"private modes skipped", "\x1b[?25l\x1b[?7hA", {{1, 1, 'A', 0x07}}, "private mode"},
      {"device queries skipped", "\x1b[6n\x1b[cA", {{1, 1, 'A', 0x07}}, "device query"},
      {"256-colour SGR skipped, the rest of it kept",
       "\x1b[1;38;5;200;44mA",
       {{1, 1, 'A', 0x1F}},
       "256-colour SGR"},
      {"true-colour SGR skipped", "\x1b[48;2;10;20;30mA", {{1, 1, 'A', 0x07}}, "true-colour SGR"},
      {"a sequence cut short by the end", "A\x1b[12;", {{1, 1, 'A', 0x07}}, "cut short"},
      {"a sequence cut short by a control byte", "\x1b[3\rA", {{1, 1, 'A', 0x07}}, "cut short"},
      {"ESC with intermediates skipped",
       "\x1b(0A\x1b"
       "7B",
       {{1, 1, 'A', 0x07}, {1, 2, 'B', 0x07}},
       "other escape"},
  };
  return cases;
}

TEST(ArtReader, AnsFollowsEachRuleOfTheTerminalsItWasDrawnFor) {
  for (const AnsCase& c : ans_cases()) {
    SCOPED_TRACE(c.name);
    const ArtRead result = read(c.bytes, "case.ans");
    ASSERT_TRUE(result.page) << result.error;
    // Starts as a blank page, so a glyph drawn where the case lists no cell is a difference too.
    VideoBuffer expected;
    for (const ExpectedCell& cell : c.cells) {
      expected.at(cell.row, cell.column) =
          Cell{static_cast<std::uint8_t>(cell.character), cell.attribute};
    }
    EXPECT_EQ(page_difference(expected, result.page->cells), "");
    const std::string findings = all_findings(*result.page);
    // Cases without a finding need a branch of their own, since a search for an empty text
    // succeeds in any string and would let unexpected findings through.
    if (c.finding.empty()) {
      EXPECT_EQ(findings, "");
    } else {
      EXPECT_NE(findings.find(c.finding), std::string::npos) << findings;
    }
  }
}

TEST(ArtReader, SkippedSequencesAreCountedAndNamedByTheirFirstByte) {
  const ArtRead result = read("AB\x1b[?25l\x1b]0;x\x07\x1b[?1049h", "count.ans");
  ASSERT_TRUE(result.page);
  const std::string findings = all_findings(*result.page);
  // Bytes count from 0: A and B are 0 and 1, so the first sequence starts at byte 2, and its six
  // bytes put the next one at byte 8. The two private modes share one finding under the place of
  // the first, although another sequence stands between them.
  EXPECT_NE(findings.find("count.ans, byte 2: 2 sequences skipped: private mode"),
            std::string::npos)
      << findings;
  EXPECT_NE(findings.find("count.ans, byte 8: 1 sequence skipped: operating system command"),
            std::string::npos)
      << findings;
}

TEST(ArtReader, SauceAfterCtrlZGivesTitleCommentsAndIce) {
  const std::string art = "\x1b[5;41mX";
  // The flags pack three fields: 0x01 is the iCE flag, 0x04 puts 2 into the two bits of letter
  // spacing and 0x10 puts 2 into the two bits of aspect ratio, which is where the 2 and 2 checked
  // below come from.
  const std::string bytes = art + sauce_bytes({.title = "Board",
                                               .author = "Sysop",
                                               .group = "Here",
                                               .date = "20270104",
                                               .font = "IBM VGA",
                                               .file_size = static_cast<std::uint32_t>(art.size()),
                                               .comment_count = 2,
                                               .comment_lines = {"first line", "second"},
                                               .flags = 0x01 | 0x04 | 0x10});
  const ArtRead result = read(bytes, "board.ans");
  ASSERT_TRUE(result.page) << result.error;
  const ArtPage& page = *result.page;
  // SGR 5 sets 0x80 and 41 gives background 4, which with the usual foreground 7 makes 0xC7.
  // Blinking on red and steady on bright red share this byte; bright_backgrounds tells them apart.
  EXPECT_EQ(page.cells.at(1, 1), (Cell{'X', 0xC7}));
  EXPECT_EQ(page.cells_drawn, 1);
  EXPECT_TRUE(page.bright_backgrounds);
  ASSERT_TRUE(page.sauce);
  EXPECT_EQ(page.sauce->title, "Board");
  EXPECT_EQ(page.sauce->author, "Sysop");
  EXPECT_EQ(page.sauce->group, "Here");
  EXPECT_EQ(page.sauce->date, "20270104");
  EXPECT_EQ(page.sauce->font, "IBM VGA");
  EXPECT_EQ(page.sauce->letter_spacing, 2);
  EXPECT_EQ(page.sauce->aspect_ratio, 2);
  EXPECT_EQ(page.sauce->comments, (std::vector<std::string>{"first line", "second"}));
  EXPECT_TRUE(page.findings.empty()) << all_findings(page);
  // The check tells of the bright backgrounds the DEC family loses.
  bool dec_warned = false;
  for (const ArtFinding& line : art_check_findings(page, "board.ans")) {
    // One warning that names the DEC terminals is enough, wherever it stands in the list; a
    // finding with the same words that is no warning does not count.
    dec_warned |= line.warning && line.text.find("DEC terminals") != std::string::npos;
  }
  EXPECT_TRUE(dec_warned);
}

struct LyingSauce {
  const char* name;
  std::string bytes;
  std::string error;  // a text the error holds; "" when the file reads, with `finding`
  std::string finding;
};

TEST(ArtReader, SauceThatDoesNotFitTheFileIsAnErrorNamingTheField) {
  const std::string art = "Hello";
  // The two comment cases fail at different points: 255 lines need 5 + 255 x 64 = 16325 bytes,
  // more than the file has, while two lines need 133, for which the 200 letters leave room, so
  // there the missing COMNT mark gives them away. File type 100 means 200 columns, 400 bytes a
  // row, against 100 bytes of art. These are read as .BIN under the name lies.ans, so the record's
  // data type overrules the extension.
  const std::vector<LyingSauce> cases = {
      {"255 comment lines in a small file", art + sauce_bytes({.comment_count = 255}),
       "SAUCE Comments says 255", ""},
      {"comments with no COMNT block", repeated('x', 200) + sauce_bytes({.comment_count = 2}),
       "no COMNT block", ""},
      {"a file size past the file", art + sauce_bytes({.file_size = 100000}),
       "SAUCE FileSize says 100000", ""},
      {"a file size short of the art", art + sauce_bytes({.file_size = 2}), "",
       "SAUCE FileSize: says 2 bytes"},
      {"BinaryText of width 0",
       testing::bin_bytes(VideoBuffer{}) + sauce_bytes({.data_type = 5, .file_type = 0}),
       "width of 0", ""},
      {"BinaryText wider than the file",
       repeated('x', 100) + sauce_bytes({.data_type = 5, .file_type = 100}),
       "a .BIN row of 200 cells", ""},
      {"a data type that is not text", art + sauce_bytes({.data_type = 2}), "DataType 2", ""},
      {"RIP art", art + sauce_bytes({.data_type = 1, .file_type = 3}), "FileType 3", ""},
      {"XBin by SAUCE without its header", art + sauce_bytes({.data_type = 6}), "no XBin header",
       ""},
      {"a font no terminal is sent", art + sauce_bytes({.font = "Amiga Topaz 1"}), "",
       "\"Amiga Topaz 1\", which is not sent"},
      {"wider ANSI cut at 80", repeated('w', 160) + "x" + sauce_bytes({.width = 160}), "",
       "160 columns wide: columns 81 to 160 are cut"},
  };
  for (const LyingSauce& c : cases) {
    SCOPED_TRACE(c.name);
    const ArtRead result = read(c.bytes, "lies.ans");
    // A case with an error text must yield no page, and the continue keeps it from the checks on
    // the page below.
    if (!c.error.empty()) {
      EXPECT_FALSE(result.page);
      EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
      // rfind with position 0 can match only at the start, so the error has to begin with the
      // file's name.
      EXPECT_EQ(result.error.rfind("lies.ans: ", 0), 0u) << result.error;
      continue;
    }
    ASSERT_TRUE(result.page) << result.error;
    const std::string findings = all_findings(*result.page);
    EXPECT_NE(findings.find(c.finding), std::string::npos) << findings;
  }
  // Wide art wraps at its SAUCE width: the glyph after column 160 starts row 2.
  const ArtRead wide = read(repeated('w', 160) + "x" + sauce_bytes({.width = 160}), "wide.ans");
  ASSERT_TRUE(wide.page);
  EXPECT_EQ(wide.page->cells.at(1, 80), (Cell{'w', 0x07}));
  // Were the art wrapped at 80 instead, the 81st letter, another w, would stand here.
  EXPECT_EQ(wide.page->cells.at(2, 1), (Cell{'x', 0x07}));
}

TEST(ArtReader, BinAndXbinBeyondThePageAreCutAndBrokenBodiesRefused) {
  // BinaryText 160 wide and 30 rows tall: the top-left 80 x 25 shown.
  std::string wide;
  for (int row = 1; row <= 30; ++row) {
    for (int column = 1; column <= 160; ++column) {
      // The row goes into the character and the column into the attribute, so a cell read from a
      // wrong place shows where it came from. Row 25 gives 'A' + 25, which is Z.
      wide += static_cast<char>('A' + row % 26);
      wide += static_cast<char>(column);
    }
  }
  const ArtRead bin = read(wide + sauce_bytes({.data_type = 5, .file_type = 80}), "wide.bin");
  ASSERT_TRUE(bin.page) << bin.error;
  // A reader that took the art for 80 columns wide would find row 13 of the file here, with the
  // letter N and the same attribute 80, so it is the character that tells.
  EXPECT_EQ(bin.page->cells.at(25, 80), (Cell{'A' + 25, 80}));
  EXPECT_EQ(bin.page->art_width, 160);
  EXPECT_EQ(bin.page->art_height, 30);
  const std::string findings = all_findings(*bin.page);
  EXPECT_NE(findings.find("columns 81 to 160 are cut"), std::string::npos) << findings;
  EXPECT_NE(findings.find("rows 26 to 30 are cut"), std::string::npos) << findings;

  const VideoBuffer shipped = testing::shipped_page();
  const std::string raw = testing::xbin_bytes(shipped, {});
  const std::string compressed = testing::xbin_bytes(shipped, {.compressed = true});
  // After XBIN and 0x1A the header holds width and height, two bytes each with the low byte first,
  // then font height and flags, 11 bytes in all: 0x50 and 0x19 are 80 and 25. Flag 0x02 announces
  // a font, so a font height of 0 cannot stand; flag 0x01 announces a palette of 48 bytes, of
  // which "short" has five. The lengths of 11 keep the zero bytes in the strings.
  const std::vector<std::pair<std::string, std::string>> broken = {
      {raw.substr(0, 9), "XBin header needs 11 bytes"},
      {raw.substr(0, raw.size() - 1), "XBin body"},
      {compressed.substr(0, compressed.size() - 1), "XBin compressed body ends after"},
      {std::string("XBIN\x1A\x00\x00\x19\x00\x10\x00", 11), "XBin width is 0"},
      {std::string("XBIN\x1A\x50\x00\x00\x00\x10\x00", 11), "XBin height is 0"},
      {std::string("XBIN\x1A\x50\x00\x19\x00\x00\x02", 11), "XBin font height is 0"},
      {std::string("XBIN\x1A\x50\x00\x19\x00\x10\x01", 11) + "short", "XBin palette"},
      {"not an xbin", "no XBin header"},
  };
  for (const auto& [bytes, error] : broken) {
    SCOPED_TRACE(error);
    const ArtRead result = read(bytes, "broken.xb");
    EXPECT_FALSE(result.page);
    EXPECT_NE(result.error.find(error), std::string::npos) << result.error;
  }
}

TEST(ArtReader, XbinPaletteFontAndNonBlinkFlagAreKept) {
  const ArtRead result =
      read(testing::xbin_bytes(testing::shipped_page(),
                               {.palette = true, .font_height = 8, .non_blink = true}),
           "own.xb");
  ASSERT_TRUE(result.page) << result.error;
  const ArtPage& page = *result.page;
  // XBin's own flag for steady backgrounds ends up in the same field as the iCE flag of SAUCE.
  EXPECT_TRUE(page.bright_backgrounds);
  ASSERT_TRUE(page.palette);
  // XBin keeps each part of a colour as 0 to 63, so the reader has to widen it: 42 becomes 170,
  // which is 0xAA, and 63 becomes 255. Multiplying by four would give only 252 at the top and fail
  // here.
  EXPECT_EQ((*page.palette)[1], (Rgb{255, 0, 255}));
  EXPECT_EQ((*page.palette)[6], (Rgb{0xAA, 0xAA, 0}));
  EXPECT_EQ((*page.palette)[15], (Rgb{255, 255, 255}));
  EXPECT_NE(all_findings(page).find("font (256 characters, 8 x 8) is not sent"), std::string::npos);
}

TEST(ArtReader, FilesAreRefusedOverTheLimitAndWhenNotRegular) {
  testing::TempDir directory;
  // One byte over the limit is refused and, below, exactly the limit is read, so the bound itself
  // is allowed.
  const std::string over = directory.write("big.ans", std::string(kArtFileLimit + 1, 'x')).string();
  const ArtRead big = read_art_file(over);
  EXPECT_FALSE(big.page);
  EXPECT_NE(big.error.find("more than the 1 MiB"), std::string::npos) << big.error;
  const std::string at_limit =
      directory.write("full.ans", std::string(kArtFileLimit, 'x')).string();
  EXPECT_TRUE(read_art_file(at_limit).page);

  const ArtRead folder = read_art_file(directory.path().string());
  EXPECT_NE(folder.error.find("a directory"), std::string::npos) << folder.error;
  const ArtRead missing = read_art_file((directory.path() / "none.ans").string());
  EXPECT_NE(missing.error.find("No such file"), std::string::npos) << missing.error;
  const std::string fifo = (directory.path() / "pipe.ans").string();
  // Nobody writes to this pipe. Opening it for reading in the usual way would wait for a writer,
  // so the reader has to find out what it is without blocking, or the test hangs.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(read_art_file(fifo).error.find("not a regular file"), std::string::npos);
  EXPECT_NE(read("abc", "picture.png").error.find("not art bbs-ad reads"), std::string::npos);
}

TEST(ArtReader, PageOfHostileAnsReachesTheTerminalAsItsCellsOnly) {
  // An .ANS whose sequences would retitle, query and recolour a caller's terminal: the renderer
  // draws the page the reader made, and the terminal shows that and nothing of the sequences.
  const std::string hostile =
      "\x1b]0;owned\x07\x1b[6n\x1b[?1049h\x1b[31mRED\x1b[38;2;1;2;3m\x1bP+q\x1b\\ok\r\n\x1b[5;44m";
  const ArtRead result = read(hostile, "hostile.ans");
  ASSERT_TRUE(result.page);
  for (const TerminalProfile profile : {TerminalProfile{}, profile_for_terminal_type("syncterm"),
                                        profile_for_terminal_type("vt100")}) {
    testing::EmulatedTerminal terminal(kRows, kColumns, profile);
    // Made anew for each profile, like the terminal, so nothing drawn for the profile before
    // carries over.
    TerminalShown shown;
    std::string out;
    render_update(shown, ScreenRequest{&result.page->cells}, profile, out);
    terminal.feed(out);
    EXPECT_EQ(terminal.difference_from(result.page->cells), "");
    // The ok follows RED at once, as the colour and device control sequences between them take up
    // no cells. Column 6 is blank because the line ends there.
    EXPECT_EQ(terminal.row_text(1).substr(0, 6), "REDok ");
  }
}

TEST(ArtReader, PlainPictureIsPrintableLinesOfThePage) {
  const std::string bytes = "Welcome\r\n\tto \x1b[1;31mthe\x1b[0m board\xDB\n" + repeated('x', 90) +
                            "\n\n\n" + sauce_bytes({.data_type = 1, .file_type = 0});
  // The tab at the start of its line becomes eight spaces, the colour sequences go, and the block
  // 0xDB leaves nothing at its line's end. The 90 letters are cut at 80 and do not go on in a new
  // line, and the empty lines before the record are dropped.
  const std::vector<std::string> lines = read_plain_picture(as_bytes(bytes));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Welcome", "        to the board", repeated('x', 80)}));
  // A record that lies is left out all the same.
  EXPECT_EQ(read_plain_picture(as_bytes("Hi\r\n" + sauce_bytes({.comment_count = 200}))),
            (std::vector<std::string>{"Hi"}));
  std::string tall;
  for (int line = 1; line <= 30; ++line) tall += std::to_string(line) + "\n";
  const std::vector<std::string> first = read_plain_picture(as_bytes(tall));
  ASSERT_EQ(first.size(), 25u);
  EXPECT_EQ(first.back(), "25");
}

}  // namespace
}  // namespace bbs
