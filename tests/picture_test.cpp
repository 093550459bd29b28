// The shipped picture: art/plax.bin is what the build tool makes of art/ghost_meadow.txt, and it
// keeps the promises the show relies on. Also the tool's refusal of malformed sources.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

// BBS_AD_SOURCE_DIR has to be defined as a string when the tests are compiled; the source text and
// the shipped image are both read from below it.
const std::string kArtDir = std::string(BBS_AD_SOURCE_DIR) + "/art";

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// string, not an error, so callers check the size before they index into the result.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ToolRun {
  int status = -1;  // exit status, -1 when the tool did not exit normally
  std::string errors;
};

// Runs the tool through the shell, its standard error sent to errors.txt in `dir` and read back
// afterwards, so `dir` has to exist for the whole call. The single quotes keep a path with spaces
// as one argument.
ToolRun run_build_plax(const std::filesystem::path& source, const std::filesystem::path& output,
                       const bbs::testing::TempDir& dir) {
  const auto errors = dir.path() / "errors.txt";
  const std::string command = std::string("'") + BBS_AD_BUILD_PLAX + "' '" + source.string() +
                              "' '" + output.string() + "' 2>'" + errors.string() + "'";
  const int raw = std::system(command.c_str());
  ToolRun run;
  // std::system returns a wait status, which has to be unpacked to get the exit code. A command
  // the shell cannot find comes back as 127, which fails the tests for 0 and for 1 alike.
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.errors = read_file(errors);
  return run;
}

// Unsigned, so that 0xFD compares as 253 and not as a negative char. An offset past the end throws
// instead of reading beyond the string.
std::uint8_t byte_at(const std::string& image, std::size_t offset) {
  return static_cast<std::uint8_t>(image.at(offset));
}

// The cell at (row, column), both from 1: character and attribute.
std::pair<std::uint8_t, std::uint8_t> cell(const std::string& image, int row, int column) {
  // Seven header bytes, then two bytes a cell, row by row. Row 19, column 17 is cell 18 * 80 + 16
  // = 1456, at offset 2919; row 25, column 80 is at 4005, its attribute the last of the 4007
  // bytes.
  const std::size_t offset = 7 + 2 * static_cast<std::size_t>((row - 1) * 80 + (column - 1));
  return {byte_at(image, offset), byte_at(image, offset + 1)};
}

// The text of one row, character bytes only.
std::string row_text(const std::string& image, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column)
    text += static_cast<char>(cell(image, row, column).first);
  return text;
}

TEST(Picture, ShippedImageIsWhatTheToolBuildsFromTheSource) {
  bbs::testing::TempDir dir;
  const auto built = dir.path() / "plax.bin";
  const ToolRun run = run_build_plax(kArtDir + "/ghost_meadow.txt", built, dir);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string shipped = read_file(kArtDir + "/plax.bin");
  ASSERT_EQ(shipped.size(), 4007u);
  // Compared inside EXPECT_TRUE so that a mismatch prints the advice below and not two binary
  // images.
  EXPECT_TRUE(read_file(built) == shipped)
      << "art/plax.bin is stale: rebuild it with build_plax art/ghost_meadow.txt art/plax.bin";
}

TEST(Picture, HeaderDescribesOneTextPage) {
  const std::string image = read_file(kArtDir + "/plax.bin");
  ASSERT_EQ(image.size(), 4007u);
  EXPECT_EQ(byte_at(image, 0), 0xFD);
  // Words are stored low byte first: 0x00 | 0xB8 << 8 is 0xB800, and the length 0xA0 | 0x0F << 8
  // is 4000, or 25 * 80 cells of two bytes.
  EXPECT_EQ(byte_at(image, 1) | byte_at(image, 2) << 8, 0xB800);
  EXPECT_EQ(byte_at(image, 3) | byte_at(image, 4) << 8, 0);
  EXPECT_EQ(byte_at(image, 5) | byte_at(image, 6) << 8, 4000);
}

TEST(Picture, MarqueeWindowIsBlankOnBlack) {
  const std::string image = read_file(kArtDir + "/plax.bin");
  ASSERT_EQ(image.size(), 4007u);
  for (int column = 17; column <= 63; ++column) {
    const auto [character, attribute] = cell(image, 19, column);
    EXPECT_EQ(character, ' ') << "column " << column;
    // The mask takes in the blink bit as well as the three background bits. With the next check it
    // pins the attribute to exactly 0x07.
    EXPECT_EQ(attribute & 0xF0, 0) << "column " << column << ": background not black, or blinking";
    EXPECT_EQ(attribute & 0x0F, 0x07) << "column " << column;
  }
  // The frame around it: whatever the picture draws there is not blank.
  for (int column : {16, 64}) EXPECT_NE(cell(image, 19, column).first, ' ') << column;
}

// Rows 15 to 20 are grass: every cell outside the marquee's frame has a background colour, since
// a glyph on black there shows as a hole in the meadow.
TEST(Picture, MeadowHasNoCellOnBlack) {
  const std::string image = read_file(kArtDir + "/plax.bin");
  ASSERT_EQ(image.size(), 4007u);
  for (int row = 15; row <= 20; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row >= 18 && column >= 16 && column <= 64) continue;  // the frame and its window
      // The mask 0x70 leaves out the blink bit, so a blinking cell on black, such as 0x87, still
      // counts as black.
      EXPECT_NE(cell(image, row, column).second & 0x70, 0)
          << "row " << row << ", column " << column;
    }
  }
}

TEST(Picture, CarriesTheBoardsDetailsAsText) {
  const std::string image = read_file(kArtDir + "/plax.bin");
  ASSERT_EQ(image.size(), 4007u);
  std::string all;
  // The newline between rows stops a text from matching across a row's end: each has to stand
  // whole within one row.
  for (int row = 1; row <= 25; ++row) all += row_text(image, row) + "\n";
  for (const char* text :
       {"Wolfhammer", "300-33600 bps", "KRaQ World HQ", "Harbour Net WHQ", "VectorNet WHQ",
        "TRoDz Member Board", "Tempest! Site", "Vaults of the Lost"})
    EXPECT_NE(all.find(text), std::string::npos) << text;
}

// A well-formed source: every cell a space, white on blue.
std::string blank_source() {
  // The line numbers expected in RefusesMalformedSourcesNamingTheLine depend on this layout, the
  // comment line and the one blank line included.
  std::string s = "# a comment\n[characters]\n";
  for (int row = 0; row < 25; ++row) s += std::string(80, ' ') + "\n";
  s += "\n[foreground]\n";
  for (int row = 0; row < 25; ++row) s += std::string(80, 'F') + "\n";
  s += "[background]\n";
  for (int row = 0; row < 25; ++row) s += std::string(80, '1') + "\n";
  return s;
}

// Replaces the row'th row (from 1) of the section whose header is `header`.
std::string with_row(std::string source, const std::string& header, int row,
                     const std::string& text) {
  // `header` must occur in `source`. Only the row's text is replaced, its newline stays, and
  // `text` may have another length, which is how the short and long rows are made.
  std::size_t pos = source.find(header + "\n") + header.size() + 1;
  for (int i = 1; i < row; ++i) pos = source.find('\n', pos) + 1;
  return source.replace(pos, source.find('\n', pos) - pos, text);
}

TEST(BuildPlax, BuildsGlyphsAndColoursCellForCell) {
  // Rows are measured in characters, not bytes: 2 glyphs, 77 spaces and the A make 80 cells,
  // though the two glyphs take three bytes each in UTF-8.
  std::string source =
      with_row(blank_source(), "[characters]", 3, "▓♥" + std::string(77, ' ') + "A");
  source = with_row(source, "[foreground]", 3, "e0" + std::string(78, 'F'));
  source = with_row(source, "[background]", 3, "9C" + std::string(78, '1'));
  bbs::testing::TempDir dir;
  const ToolRun run = run_build_plax(dir.write("in.txt", source), dir.path() / "out.bin", dir);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string image = read_file(dir.path() / "out.bin");
  ASSERT_EQ(image.size(), 4007u);
  // The background digit is the high half of the attribute and the foreground digit the low half:
  // 9 and e give 0x9E, C and 0 give 0xC0. Digits of either case are taken.
  EXPECT_EQ(cell(image, 3, 1), std::make_pair(std::uint8_t{0xB2}, std::uint8_t{0x9E}));
  EXPECT_EQ(cell(image, 3, 2), std::make_pair(std::uint8_t{0x03}, std::uint8_t{0xC0}));
  EXPECT_EQ(cell(image, 3, 80), std::make_pair(std::uint8_t{'A'}, std::uint8_t{0x1F}));
  EXPECT_EQ(cell(image, 25, 80), std::make_pair(std::uint8_t{' '}, std::uint8_t{0x1F}));
}

TEST(BuildPlax, RefusesMalformedSourcesNamingTheLine) {
  const std::string good = blank_source();
  // Line numbers: 1 comment, 2 [characters], rows on 3-27, 28 blank, 29 [foreground], 30-54,
  // 55 [background], 56-80.
  const struct {
    const char* what;
    std::string source;
    std::string message;
  } cases[] = {
      {"short row", with_row(good, "[characters]", 4, std::string(79, ' ')), ":6: "},
      {"long row", with_row(good, "[foreground]", 1, std::string(81, '7')), ":30: "},
      {"missing row", good.substr(0, good.rfind(std::string(80, '1'))), "has 24 rows"},
      {"glyph outside code page 437", with_row(good, "[characters]", 1, "€" + std::string(79, ' ')),
       ":3:1: U+20AC"},
      {"bad foreground digit", with_row(good, "[foreground]", 2, std::string(79, '7') + "G"),
       ":31:80: "},
      {"bad background digit", with_row(good, "[background]", 25, "x" + std::string(79, '0')),
       ":80:1: "},
      {"broken UTF-8", with_row(good, "[characters]", 2, "\xE2\x96" + std::string(79, ' ')),
       ":4:1: "},
      {"missing section", good.substr(0, good.find("[background]")), "[background]"},
      {"stray text", good + "trailing words\n", ":81: "},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so that no output from an earlier one can be there when the
    // last check looks for it.
    bbs::testing::TempDir dir;
    const auto output = dir.path() / "out.bin";
    const ToolRun run = run_build_plax(dir.write("in.txt", c.source), output, dir);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.what << ": " << run.errors;
    // A refused source must leave no output file at all, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(output)) << c.what;
  }
}

}  // namespace
