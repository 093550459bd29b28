// Ad files read from a folder of their own: what each key changes, the errors that name the
// file, the line and the key, and the choice of one ad among a folder's.
#include "ad/ad_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ad/ad_check.h"
#include "ad/ad_choice.h"
#include "support/temp_dir.h"

namespace bbs {
namespace {

// A screen image whose one page is '#' in light cyan on blue, but row 5, which is blank.
std::string picture() {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, at which a plain C string would end. The last two bytes
  // give the body's length, low byte first: 0x0FA0 is 4000, the 25 x 80 cells of two bytes that
  // the loop appends, so the two have to change together.
  std::string file = "\xFD\x00\xB8\x00\x00\xA0\x0F"s;
  for (int cell = 0; cell < kRows * kColumns; ++cell) {
    // Cells count from 0, so cell / kColumns is 4 for cells 320 to 399, the page's row 5. A cell
    // is its character and then its attribute: 0x1B is background 1 with foreground 11.
    file += cell / kColumns == 4 ? " \x07"s : "#\x1B"s;
  }
  return file;
}

struct AdFolder {
  testing::TempDir dir;
  AdFolder() { dir.write("board.bin", picture()); }
  std::string write(const std::string& name, const std::string& text) const {
    return dir.write(name, text).string();
  }
};

TEST(AdFile, KeysLeftOutKeepTheBuiltInValuesAndTextsBecomeCodePage437) {
  const AdFolder folder;
  const std::string path = folder.write("my-board.toml",
                                        "picture = \"board.bin\"\n"
                                        "[marquee]\n"
                                        "message = \"Café ░▒▓ - \"\n"
                                        "row = 5\n"
                                        "colour = \"Light Gray\"\n"
                                        "[prompt]\n"
                                        "colour = \"yellow\"\n"
                                        "[credits]\n"
                                        "lines = [\"Só long\"]\n");
  const AdRead read = read_ad_file(path);
  ASSERT_TRUE(read.ad) << read.error;
  const Advertisement& ad = *read.ad;
  EXPECT_EQ(ad.name, "my-board");
  // In code page 437 é is 0x82 and ░▒▓ are 0xB0 to 0xB2, so the several UTF-8 bytes of a character
  // have to come out as one. The blank at the end is part of the message and must stay.
  EXPECT_EQ(ad.marquee.message, "Caf\x82 \xB0\xB1\xB2 - ");
  EXPECT_EQ(ad.marquee.row, 5);
  EXPECT_EQ(ad.marquee.left, kWindowLeftColumn);
  EXPECT_EQ(ad.marquee.colour, 7);
  EXPECT_EQ(ad.marquee.frame_ms, kFrameMilliseconds);
  EXPECT_EQ(ad.prompt.text, kPrompt);
  EXPECT_EQ(ad.prompt.colour, 14);
  EXPECT_EQ(ad.credits.lines, std::vector<std::string>{"S\xA2 long"});
  EXPECT_EQ(ad.credits.colour, kBrightWhite);
  EXPECT_EQ(ad.pauses.opening_ms, kOpeningMilliseconds);
  ASSERT_TRUE(ad.picture.art);
  EXPECT_EQ(ad.picture.art->cells.at(1, 1), (Cell{'#', 0x1B}));
  EXPECT_EQ(ad.picture.art->cells.at(5, 1), (Cell{' ', 0x07}));
}

// Every kind of TOML text, with characters beyond ASCII, quotes and backslashes in it, reads as
// TOML says, whatever the reader does to keep toml++ from the characters beyond ASCII.
TEST(AdFile, TextsInEveryKindOfQuotesReadAsTomlSays) {
  struct Case {
    const char* what;
    std::string value;     // as the file writes the marquee's message
    std::string expected;  // in code page 437; empty: the file is refused
  };
  // In the multi-line texts the line end right after the opening quotes is no part of the text,
  // and of the five quotes at the end two belong to it and three close it. The literal kinds keep
  // their backslash as it stands.
  const Case cases[] = {
      {"basic", R"("Só \"long\" \\ ok")", "S\xA2 \"long\" \\ ok"},
      {"basic with escapes", R"("\u00e9\\")", "\x82\\"},
      {"basic, a stray character after it", R"("\u00e9"?)", ""},
      {"literal", R"('Só "long" \ ok')", "S\xA2 \"long\" \\ ok"},
      {"multi-line basic", "\"\"\"\nSó \"\"quoted\"\"\"\"\"", "S\xA2 \"\"quoted\"\""},
      {"multi-line literal", "'''\nSó \"\"\"x\"\"\" \\ ''y'''''", "S\xA2 \"\"\"x\"\"\" \\ ''y''"},
      {"with a comment after it", "\"░\" # a comment with é and ☃", "\xB0"},
  };
  const AdFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        folder.write("ad.toml", "picture = \"board.bin\"\n[marquee]\nmessage = " + c.value + "\n");
    const AdRead read = read_ad_file(path);
    // An empty text can stand for a refusal because a message must hold 1 to 4096 characters. The
    // continue keeps the lines below from reading an ad that is not there.
    if (c.expected.empty()) {
      EXPECT_FALSE(read.ad);
      continue;
    }
    ASSERT_TRUE(read.ad) << read.error;
    EXPECT_EQ(read.ad->marquee.message, c.expected);
  }
}

TEST(AdFile, EachErrorNamesTheFileTheLineAndTheKey) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // after the file's path
  };
  const std::string picture_line = "picture = \"board.bin\"\n";
  const Case cases[] = {
      {"an unknown key", picture_line + "pictures = 1\n", ":2: key 'pictures': unknown key"},
      {"an unknown key in a table", picture_line + "[marquee]\nspeed = 3\n",
       ":3: key 'marquee.speed': unknown key in [marquee]"},
      {"an unknown table", picture_line + "[music]\n", ":2: key 'music': unknown key"},
      {"a time past 60,000 ms", picture_line + "[marquee]\nframe_ms = 60001\n",
       ":3: key 'marquee.frame_ms': 60001 is outside 0 to 60000 ms"},
      {"a negative time", picture_line + "[pauses]\nclosing_ms = -1\n",
       ":3: key 'pauses.closing_ms': -1 is outside 0 to 60000 ms"},
      {"a time that is no whole number", picture_line + "[pauses]\nopening_ms = 1.5\n",
       ":3: key 'pauses.opening_ms': must be a whole number"},
      {"a window past the right edge", picture_line + "[marquee]\nright = 81\n",
       ":3: key 'marquee.right': 81 is outside 1 to 80"},
      {"a window below the page", picture_line + "[marquee]\nrow = 26\n",
       ":3: key 'marquee.row': 26 is outside 1 to 25"},
      {"a window turned round", picture_line + "[marquee]\nleft = 40\nright = 30\n",
       ":4: key 'marquee.right': the window's right column 30 lies left of its left column 40"},
      {"a prompt past its row's end", picture_line + "[prompt]\ncolumn = 70\n",
       ":3: key 'prompt.column': the prompt's 13 characters do not fit row 19 from column 70 "
       "(11 columns left)"},
      {"25 credit lines",
       picture_line + "[credits]\nlines = [" +
           [] {
             std::string lines;
             // Makes 25 entries, one over the limit. TOML allows the comma after the last one in
             // an array, so the file fails on the count and not on its form.
             for (int i = 0; i < 25; ++i) lines += "\"x\",";
             return lines;
           }() +
           "]\n",
       ":3: key 'credits.lines': 25 lines, more than the 24 the screen holds"},
      {"a character code page 437 has not", picture_line + "[marquee]\nmessage = \"Snow ☃\"\n",
       ":3: key 'marquee.message': '☃' (U+2603, character 6) has no code page 437 form"},
      {"a control character", picture_line + "[prompt]\ntext = \"a\\tb\"\n",
       ":3: key 'prompt.text': a control character (U+0009, character 2) has no code page 437 "
       "form"},
      {"an empty message", picture_line + "[marquee]\nmessage = \"\"\n",
       ":3: key 'marquee.message': must hold 1 to 4096 characters, not 0"},
      {"a colour past 15", picture_line + "[credits]\ncolour = 16\n",
       ":3: key 'credits.colour': 16 is outside 0 to 15"},
      {"a colour with no name", picture_line + "[prompt]\ncolour = \"pink\"\n",
       ":3: key 'prompt.colour': 'pink' is no colour"},
      {"a prompt on a row its answer would scroll", picture_line + "[prompt]\nrow = 24\n",
       ":3: key 'prompt.row': 24 is outside 1 to 23: the answer's line end scrolls the page from "
       "row 24 on"},
      {"a row in quotes", picture_line + "[prompt]\nrow = \"19\"\n",
       ":3: key 'prompt.row': must be a whole number"},
      {"a table as a value", picture_line + "marquee = 3\n", ":2: key 'marquee': must be a table"},
      {"no picture", "[marquee]\nrow = 3\n", ": key 'picture': missing"},
      {"a picture that is not there", "picture = \"nothing.bin\"\n", ":1: key 'picture': "},
      {"a picture cut short", "picture = \"short.bin\"\n", ":1: key 'picture': "},
      {"TOML that is not", picture_line + "[marquee\n", ":2: "},
      {"a character beyond ASCII in a table's name", picture_line + "[marqué]\n",
       ":2: a character beyond ASCII outside the texts in quotes and the comments"},
      {"one after a value, past texts and comments of every kind",
       picture_line +
           "# café\n[credits]\nlines = [\"\\\"é\", 'é', \"\"\"\né\\\"\"\"\"\", '''é\n''']\n" +
           "colour = 3 ⸀\n",
       ":7: a character beyond ASCII outside the texts in quotes and the comments"},
  };
  const AdFolder folder;
  // Cut off 93 bytes into the body: 7 of the 100 bytes are the header, which still announces 4000.
  folder.write("short.bin", picture().substr(0, 100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.write("ad.toml", c.text);
    const AdRead read = read_ad_file(path);
    EXPECT_FALSE(read.ad);
    // Compares only as far as the case's text goes, since some cases leave out how the error ends,
    // such as the reason a picture cannot be read. Should the error be shorter, substr gives what
    // there is and the comparison fails.
    EXPECT_EQ(read.error.substr(0, path.size() + c.error.size()), path + c.error);
  }
}

TEST(AdFile, AFolderPlaysAnAdThatLoadsAndSaysWhichItSkipped) {
  const AdFolder folder;
  const std::string bad = folder.write("a-broken.toml", "picture = \"board.bin\"\nrow = 3\n");
  folder.write("b-good.toml", "picture = \"board.bin\"\n");
  folder.write("notes.txt", "not an ad");
  std::vector<std::string> skipped;
  const auto note = [&skipped](const std::string& line) { skipped.push_back(line); };
  // Picks index 0 whenever asked, in place of chance, so the broken ad is tried before the good
  // one and its error reaches note. At random the good ad could come first and nothing would be
  // skipped.
  const auto first = [](std::size_t) { return std::size_t{0}; };

  const AdChoice choice = choose_ad(folder.dir.path().string(), note, first);
  ASSERT_TRUE(choice.ad) << choice.error;
  EXPECT_EQ(choice.ad->name, "b-good");
  // One line and no more: notes.txt is passed over without a word. The count has to be checked
  // before the random runs below, which use the same note and may add lines.
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0], bad +
                            ":2: key 'row': unknown key (the keys are picture, plain_picture, "
                            "[marquee], [prompt], [credits] and [pauses])");

  // At random, the one good ad is all that ever plays.
  for (int run = 0; run < 20; ++run) {
    EXPECT_EQ(choose_ad(folder.dir.path().string(), note).ad->name, "b-good");
  }
}

TEST(AdFile, AFolderWithNoAdThatLoadsGivesTheLastError) {
  const AdFolder folder;
  const std::string empty = folder.dir.path().string();
  const auto ignore = [](const std::string&) {};
  // The folder is empty only of ads: AdFolder has put board.bin in it, which must not count as
  // one.
  EXPECT_EQ(choose_ad(empty, ignore).error, empty + ": no ad file (*.toml) in the folder");

  folder.write("a.toml", "picture = \"a.bin\"\n");
  // Both pictures are missing. With index 0 picked each time a.toml is tried first, so the error
  // left at the end is that of b.toml.
  const std::string last = folder.write("b.toml", "picture = \"b.bin\"\n");
  const AdChoice choice = choose_ad(empty, ignore, [](std::size_t) { return std::size_t{0}; });
  EXPECT_FALSE(choice.ad);
  // 19 is the length of ":1: key 'picture': "; the reason that follows is left unchecked.
  EXPECT_EQ(choice.error.substr(0, last.size() + 19), last + ":1: key 'picture': ");
}

TEST(AdCheck, SaysWhereTheMarqueeAndThePromptCoverThePicture) {
  const AdFolder folder;
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> findings;  // after the file's path
  };
  // Row 5 is the picture's blank row, so nothing is hidden there. In the other rows each cell is a
  // drawn '#', so the count is the width covered: columns 1 to 10 make 10 cells, and the built-in
  // prompt of 13 characters from column 2 ends at 2 + 13 - 1 = 14.
  const Case cases[] = {
      {"both on the blank row, the prompt over the window",
       "[marquee]\nrow = 5\n[prompt]\nrow = 5\n",
       {}},
      {"the window over the picture",
       "[marquee]\nrow = 6\nleft = 1\nright = 10\n[prompt]\nrow = 5\n",
       {": the marquee's window (row 6, columns 1-10) lies over 10 drawn cells of the picture, "
        "hidden while it is up"}},
      {"the prompt beside the window, over the picture",
       "[marquee]\nrow = 5\n[prompt]\nrow = 5\ncolumn = 1\ntext = \"Hi\"\n",
       {}},
      {"the prompt on a row of its own",
       "[marquee]\nrow = 5\n[prompt]\nrow = 7\ncolumn = 2\n",
       {": the prompt (row 7, columns 2-14) lies over 13 drawn cells of the picture, hidden "
        "while it is up"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.write("ad.toml", "picture = \"board.bin\"\n" + c.keys);
    const AdRead read = read_ad_file(path);
    ASSERT_TRUE(read.ad) << read.error;
    std::vector<std::string> expected;
    for (const std::string& finding : c.findings) expected.push_back(path + finding);
    // Compares whole lists, so a finding too many fails as well as one that is missing.
    EXPECT_EQ(ad_findings(*read.ad, path), expected);
  }
}

}  // namespace
}  // namespace bbs
