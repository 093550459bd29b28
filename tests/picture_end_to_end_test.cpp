// The picture through the real program in a pseudo-terminal: the shipped screen image as the
// terminal shows it, and a missing one.
#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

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
    EXPECT_TRUE(session.wait_for([&](const testing::EmulatedTerminal& screen) {
      return screen.difference_from(picture).empty();
    })) << session.screen().difference_from(picture);
    EXPECT_FALSE(session.screen().cursor_visible());
  }
}

TEST(PictureEndToEnd, AMissingPictureEndsWithItsReportAndTheKeyWait) {
  testing::TempDir empty;
  testing::PtySession session(testing::in_directory(empty.path()));
  ASSERT_TRUE(session.wait_for_text(4, 1, "Hit any key to return to system"));
  EXPECT_EQ(session.screen().text(),
            "\nFile not found in module QT-RM5   at address 1F2E:0052\n\n"
            "Hit any key to return to system\n" +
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

}  // namespace
}  // namespace bbs
