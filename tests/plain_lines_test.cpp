// The show as plain lines for a terminal that takes no escape sequence ("dumb"), played on the
// headless host: the marquee's message once, the prompt with the answer as it is typed, the
// credits. The expected printout is written out here.
#include "render/plain_lines.h"

#include <gtest/gtest.h>

#include "console/text_console.h"
#include "host/headless_host.h"
#include "show/intro_sequence.h"
#include "support/fake_clock.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

TEST(PlainLines, TheShowIsPrintedAsLinesWithTheAnswerEchoedAsTyped) {
  HeadlessHost host;
  host.profile = profile_for_terminal_type("dumb");
  testing::FakeClock fake;
  host.clock = fake.clock();
  // "okx", a Backspace, Enter: typed ahead, the keys before Enter are taken as one group.
  for (const char byte : {'o', 'k', 'x', '\b', '\r'})
    host.keys.push_back(character_key(static_cast<std::uint8_t>(byte)));
  TextConsole console{host};
  console.plain_lines = true;
  Pacer pacer;
  play_plain_show(console, pacer);
  present(console);
  host.give_back(console.cursor_row, console.cursor_column);

  // The message broken at blanks, no word split, each line shorter than a row.
  const std::string expected = std::string(
                                   "Ghost Meadow BBS - (555) 014-2288 - SysOp: Wolfhammer - "
                                   "KRaQ World HQ - Harbour\r\n") +
                               "Net WHQ - VectorNet WHQ - TRoDz Member Board - Tempest! Site - "
                               "Vaults of the\r\n" +
                               "Lost\r\n" + "Press [Enter]ok\r\n" +
                               "Ghost Meadow BBS advertisement\r\n" +
                               "Call (555) 014-2288 - SysOp: Wolfhammer\r\n";
  EXPECT_EQ(host.output, expected);
  EXPECT_EQ(host.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(answer_text, "ok");
}

// Rows a page changes print only what a teletype can: a row grown at the end of the open line
// its new characters, one shrunk there its last ones erased, any other a line of its own, and a
// row of blanks nothing. A full row goes on into the next as one line, as a long answer wraps,
// and Backspace erases back across the wrap with BS, space, BS, the prompt never printed again.
TEST(PlainLines, RowsThatChangeArePrintedAsATeletypeCan) {
  static const std::string kFullRow(kColumns, 'a');
  static const std::string kFullRowPrinted = "\r\n" + kFullRow;
  static const std::string kRowLessOne = kFullRow.substr(0, kColumns - 1);
  struct Step {
    const char* what;
    int row;
    const char* text;  // the row's new text from column 1
    const char* printed;
  };
  const Step steps[] = {
      {"a first row", 3, "hello", "hello"},
      {"grown at the end", 3, "hello there", " there"},
      {"shrunk at the end", 3, "hello th", "\b \b\b \b\b \b"},
      {"another row", 5, "world", "\r\nworld"},
      {"the first row again, changed inside", 3, "jello th", "\r\njello th"},
      {"blanked", 5, "", ""},
      {"control bytes and code page 437 as spaces", 7,
       "a\x1b[2J\xdb"
       "b",
       "\r\na [2J b"},
      {"a full row", 9, kFullRow.c_str(), kFullRowPrinted.c_str()},
      {"its line going on into the next row", 10, "b", "b"},
      {"erased back to the full row", 10, "", "\b \b"},
      {"and across into it", 9, kRowLessOne.c_str(), "\b \b"},
  };
  VideoBuffer page;
  PlainLinesShown shown;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (int column = 1; column <= kColumns; ++column) page.at(step.row, column) = Cell{' ', 7};
    const std::string_view text = step.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      page.at(step.row, 1 + static_cast<int>(i)).character = static_cast<std::uint8_t>(text[i]);
    }
    std::string out;
    render_plain_lines(shown, ScreenRequest{&page}, out);
    EXPECT_EQ(out, step.printed);
  }
}

}  // namespace
}  // namespace bbs
