// An ad's own timeline on the headless host and fake time, at the edges of what an ad may ask:
// a window on the last row reaching the last column, 24 credit lines, a plain picture for a
// caller who gets plain lines, its times counted on the show's pacing.
#include <gtest/gtest.h>

#include <string>

#include "ad/advertisement.h"
#include "console/text_console.h"
#include "host/headless_host.h"
#include "show/intro_sequence.h"
#include "support/fake_clock.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

// Row r is all the letter 'a' + r - 1 on a background of its own; the last cell blank.
VideoBuffer lettered_page() {
  VideoBuffer page;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      page.at(row, column) = Cell{static_cast<std::uint8_t>('a' + row - 1),
                                  static_cast<std::uint8_t>(((row % 7 + 1) << 4) | 0x0F)};
    }
  }
  page.at(kRows, kColumns) = Cell{};
  return page;
}

TEST(AdShow, AWindowOnTheLastRowNeverScrollsThePageAnd24CreditLinesAllStay) {
  Advertisement ad;
  ad.picture.art.emplace().cells = lettered_page();
  ad.marquee.message = "Last row!";
  ad.marquee.row = kRows;
  ad.marquee.left = 71;
  ad.marquee.right = kColumns;
  ad.marquee.frame_ms = 16;
  ad.prompt.row = 23;
  ad.prompt.column = 71;
  ad.prompt.text = "Enter:";
  ad.credits.lines.clear();
  for (int line = 1; line <= kMaxCreditLines; ++line) {
    ad.credits.lines.push_back("credit line " + std::to_string(line));
  }
  ad.pauses = AdPauses{.opening_ms = 0, .closing_ms = 0};

  HeadlessHost host;
  testing::FakeClock fake;
  host.clock = fake.clock();
  host.keys.push_back(character_key('\r'));
  TextConsole console{host};
  // At every sleep of the marquee the picture's rows stand where they were.
  testing::EmulatedTerminal screen(kRows, kColumns, host.profile);
  std::size_t fed = 0;
  int frames_seen = 0;
  for (int step = 1; step <= 40; ++step) {
    fake.at(step * kStepDuration * 100 - kStepDuration / 2, [&] {
      screen.feed(std::string_view(host.output).substr(fed));
      fed = host.output.size();
      if (screen.row_text(1) != std::string(kColumns, 'a')) ADD_FAILURE() << screen.text();
      if (screen.row_text(kRows).find("Last") != std::string::npos) ++frames_seen;
    });
  }
  Pacer pacer;
  play_show(console, pacer, ad);
  present(console);

  EXPECT_GT(frames_seen, 0);
  // 16 ms a frame is 100 steps: 79 + 9 frames less the last, which counts one, then the
  // blanking's 2000.
  EXPECT_EQ(pacer.steps_counted, (ad.marquee.right - ad.marquee.left + 9 - 1) * 100u + 1 + 2000);
  screen.feed(std::string_view(host.output).substr(fed));
  for (int line = 1; line <= kMaxCreditLines; ++line) {
    const std::string text = "credit line " + std::to_string(line);
    EXPECT_EQ(screen.row_text(line), text + std::string(kColumns - text.size(), ' '));
  }
}

TEST(AdShow, APlainPictureComesBeforeTheMessageForPlainLines) {
  Advertisement ad;
  ad.picture.art.emplace().cells = lettered_page();
  ad.picture.plain_lines = {"+------+", "| MINE |", "+------+"};
  ad.marquee.message = "My Board";
  ad.prompt.text = "Go?";
  ad.credits.lines = {"Bye"};
  HeadlessHost host;
  host.profile = TerminalProfile{.family = TerminalFamily::dumb, .characters = CharacterSet::cp437};
  testing::FakeClock fake;
  host.clock = fake.clock();
  host.keys.push_back(character_key('y'));
  host.keys.push_back(character_key('\r'));
  TextConsole console{host};
  console.plain_lines = true;
  Pacer pacer;
  play_timeline(console, pacer, ad);
  present(console);
  host.give_back(console.cursor_row, console.cursor_column);

  EXPECT_EQ(host.output, "+------+\r\n| MINE |\r\n+------+\r\nMy Board\r\nGo?y\r\nBye\r\n");
  EXPECT_EQ(pacer.steps_counted, 5000u + 1500u);
}

}  // namespace
}  // namespace bbs
