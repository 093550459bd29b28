// The show's own words where the viewer sees them, through the real program in a
// pseudo-terminal. Every text and position is written out here rather than taken from the
// program, so a change to any character of them fails.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/show_ending.h"

namespace bbs {
namespace {

constexpr std::string_view kMessage =
    "Ghost Meadow BBS - (555) 014-2288 - SysOp: Wolfhammer - KRaQ World HQ - Harbour Net WHQ - "
    "VectorNet WHQ - TRoDz Member Board - Tempest! Site - Vaults of the Lost";
static_assert(kMessage.size() == 161);

// One marquee frame as row 19 shows it: `text` from `column` to column 63.
struct ShownFrame {
  int column;
  std::string text;
};

// The 207 frames: the message grows out of column 63 for 46 frames, then scrolls through
// columns 17 to 63 one position a frame until its last character stands in column 17.
std::vector<ShownFrame> frames_of_the_message() {
  const std::string padded = std::string(kMessage) + std::string(46, ' ');
  std::vector<ShownFrame> frames;
  for (int k = 1; k <= 46; ++k) frames.push_back({64 - k, std::string(kMessage.substr(0, k))});
  for (int j = 0; j <= 160; ++j)
    frames.push_back({17, padded.substr(static_cast<std::size_t>(j), 47)});
  return frames;
}

// Plays `output` into a fresh terminal one byte at a time and counts how many of `frames` row 19
// showed, in order. Every frame is in the output whatever the pace of the test, and each
// update ends with its frame on screen, so a frame missing from the count was never shown.
std::size_t frames_shown_in_order(std::string_view output, const std::vector<ShownFrame>& frames,
                                  bool& then_blanked) {
  testing::EmulatedTerminal replay(25, 80);
  std::size_t shown = 0;
  then_blanked = false;
  for (std::size_t at = 0; at < output.size() && !then_blanked; ++at) {
    replay.feed(output.substr(at, 1));
    if (shown < frames.size()) {
      const ShownFrame& next = frames[shown];
      const int length = static_cast<int>(next.text.size());
      if (replay.text_at(19, next.column, length) == next.text) ++shown;
      continue;
    }
    // The blanking pass: the first 47 characters of the message again, black on black.
    if (replay.text_at(19, 17, 47) != kMessage.substr(0, 47)) continue;
    bool black = true;
    for (int column = 17; column <= 63; ++column) {
      const testing::ShownCell cell = replay.cell(19, column);
      black = black && cell.foreground == 0 && cell.background == 0;
    }
    then_blanked = black;
  }
  return shown;
}

TEST(ShowTexts, TheMarqueeMessageThePromptAndTheCreditsAsTheViewerSeesThem) {
  testing::ShowDirectory show;
  testing::PtySession session(testing::in_directory(show.path()));

  // "Press [Enter]" in bright white at row 19, columns 35 to 47, the cursor waiting right
  // after it as a thin underline.
  ASSERT_TRUE(session.wait_for([](const testing::EmulatedTerminal& screen) {
    return screen.text_at(19, 35, 13) == "Press [Enter]" && screen.cursor_visible() &&
           screen.cursor_row() == 19 && screen.cursor_column() == 48;
  })) << session.screen().row_text(19);
  for (int column = 35; column <= 47; ++column) {
    EXPECT_EQ(session.screen().cell(19, column).foreground, 15) << "column " << column;
  }
  EXPECT_EQ(session.screen().cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);

  session.type("\r");
  testing::expect_credits_and_normal_end(session);

  const std::vector<ShownFrame> frames = frames_of_the_message();
  bool blanked = false;
  const std::size_t shown = frames_shown_in_order(session.output(), frames, blanked);
  EXPECT_EQ(shown, frames.size()) << "frame " << shown + 1 << " never showed \""
                                  << (shown < frames.size() ? frames[shown].text : "") << "\"";
  EXPECT_TRUE(blanked) << "the window was not blanked after the last frame";
}

}  // namespace
}  // namespace bbs
