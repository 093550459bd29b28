// The whole timeline run in this process, on a fake pacing clock, its output read back by the
// terminal emulator.
#include <gtest/gtest.h>

#include "show/intro_sequence.h"
#include "support/fake_clock.h"
#include "support/redirected_host.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

// A picture of one page: its 7-byte header (body length 4000), then 2000 cells of '#' in
// light cyan on blue.
std::string picture() {
  using namespace std::string_literals;
  std::string file = "\xFD\x00\xB8\x00\x00\xA0\x0F"s;
  for (int cell = 0; cell < kRows * kColumns; ++cell) file += "#\x1B";
  return file;
}

TEST(Timeline, CountsEveryStepOfItsPausesAndEndsOnTheCredits) {
  testing::RedirectedHost redirected("\r");
  testing::write_file(redirected.directory() / kScreenImageName, picture());
  testing::ScopedWorkingDirectory in_dir(redirected.directory());
  TextConsole console{redirected.host};
  testing::FakeClock fake;
  redirected.host.core.clock = fake.clock();
  Pacer pacer;

  play_show(console, pacer);
  present(console);

  // 5000 + 206 x 500 + 1 + 2000 + 1500, in one sleep a pause: 1 + 206 + 1 + 1 + 1.
  EXPECT_EQ(pacer.steps_counted, 111'501u);
  EXPECT_EQ(fake.now(), 111'501 * kStepDuration);
  EXPECT_EQ(fake.sleeps().size(), 210u);
  EXPECT_EQ(pause_count, 1501.0f);

  testing::EmulatedTerminal terminal(25, 80);
  terminal.feed(redirected.output());
  EXPECT_EQ(terminal.row_text(1), "Ghost Meadow BBS advertisement" + std::string(50, ' '));
  EXPECT_EQ(terminal.row_text(2), "Call (555) 014-2288 - SysOp: Wolfhammer" + std::string(41, ' '));
  EXPECT_EQ(terminal.cell(1, 1).foreground, 15);
  EXPECT_EQ(console.cursor_row, 3);
  EXPECT_EQ(console.cursor_column, 1);
}

TEST(TimelineDeathTest, AMissingPictureEndsRightAfterTheFirstClearWithFileNotFound) {
  testing::RedirectedHost redirected("\r");
  testing::ScopedWorkingDirectory in_dir(redirected.directory());
  TextConsole console{redirected.host};
  testing::FakeClock fake;
  redirected.host.core.clock = fake.clock();
  Pacer pacer;

  EXPECT_EXIT(play_show(console, pacer), ::testing::ExitedWithCode(1), "");

  // The report stands on row 2 of the cleared screen; nothing else is drawn.
  testing::EmulatedTerminal terminal(25, 80);
  terminal.feed(redirected.output());
  EXPECT_EQ(terminal.text(),
            "\nFile not found in module QT-RM5   at address 1F2E:0052\n" + std::string(23, '\n'));
}

}  // namespace
}  // namespace bbs
