#include "terminal/screen_output.h"

#include <gtest/gtest.h>

#include "support/vterm_screen.h"

namespace bbs {
namespace {

TEST(ScreenOutput, FirstUpdateDrawsThePage) {
  VideoBuffer page;
  page.at(1, 1) = Cell{0xDB, 0x1E};
  page.at(25, 80) = Cell{'Z', 0x8C};
  for (ColourMode mode : {ColourMode::ansi16, ColourMode::palette256, ColourMode::truecolor}) {
    TerminalShown shown;
    std::string out;
    render_update(shown, ScreenRequest{&page}, mode, out);
    testing::EmulatedTerminal terminal(25, 80, mode);
    terminal.feed(out);
    EXPECT_EQ(terminal.difference_from(page), "");
  }
}

}  // namespace
}  // namespace bbs
