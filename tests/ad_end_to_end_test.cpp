// A board's own ad, played by the real program over telnet to a BBS terminal and to an xterm,
// and in a terminal of its own, read back cell for cell: the picture, the marquee in its
// window, the prompt where the ad puts it, the credits in their colour. Then --ad with a folder
// and an ad that cannot play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art/ans_export.h"
#include "art/art_page.h"
#include "page/video_buffer.h"
#include "support/command_run.h"
#include "support/door_launcher.h"
#include "support/pty_session.h"
#include "support/served_show.h"
#include "support/show_directory.h"
#include "support/ssh_server.h"
#include "support/telnet_caller.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

using testing::EmulatedTerminal;

constexpr int kWindowRow = 3;
constexpr int kLeft = 5;
constexpr int kRight = 24;
// "My Board" stands in the window through nearly all of the marquee's 80 frames, so that a test
// held up for a while still finds the marquee under way.
const std::string kMessage = "My Board - call us! My Board - 24 h - My Board - SysOp: Me - ";
constexpr int kPromptRowHere = 22;
constexpr int kPromptColumnHere = 10;
const std::string kPromptText = "Hit Enter:";

// Shades and blocks in every background and many foregrounds; the bottom-right cell blank, as
// a page's must be.
VideoBuffer board_page() {
  VideoBuffer page;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      page.at(row, column) = Cell{static_cast<std::uint8_t>(0xB0 + (row + column) % 4),
                                  static_cast<std::uint8_t>(((row % 8) << 4) | (column % 15 + 1))};
    }
  }
  page.at(kRows, kColumns) = Cell{};
  return page;
}

std::string screen_image(const VideoBuffer& page) {
  using namespace std::string_literals;
  std::string file = "\xFD\x00\xB8\x00\x00\xA0\x0F"s;
  file.append(reinterpret_cast<const char*>(page.cells.data()), kPageBytes);
  return file;
}

// The ad's folder: the picture, as a screen image and as an .ANS exported from it, and the ad
// file, whose picture is `picture`.
struct BoardAd {
  testing::TempDir dir;
  std::string path;
  explicit BoardAd(const std::string& picture = "board.bin") {
    dir.write("board.bin", screen_image(board_page()));
    ArtPage art;
    art.cells = board_page();
    dir.write("board.ans", export_ans(art, "My Board"));
    path = dir.write("my-board.toml",
                     "picture = \"" + picture +
                         "\"\n"
                         "[marquee]\n"
                         "message = \"" +
                         kMessage +
                         "\"\n"
                         "row = 3\nleft = 5\nright = 24\ncolour = \"yellow\"\nframe_ms = 80\n"
                         "[prompt]\n"
                         "text = \"" +
                         kPromptText +
                         "\"\n"
                         "row = 22\ncolumn = 10\ncolour = \"light cyan\"\n"
                         "[credits]\n"
                         "lines = [\"My Board ad\", \"telnet myboard.example\"]\n"
                         "colour = 10\n"
                         "[pauses]\nopening_ms = 100\nclosing_ms = 50\n")
               .string();
  }
};

// The page at the prompt: the picture, the window blanked black on black, the prompt.
VideoBuffer page_at_prompt() {
  VideoBuffer page = board_page();
  for (int column = kLeft; column <= kRight; ++column) {
    page.at(kWindowRow, column) =
        Cell{static_cast<std::uint8_t>(kMessage[static_cast<std::size_t>(column - kLeft)]), 0x00};
  }
  for (std::size_t i = 0; i < kPromptText.size(); ++i) {
    page.at(kPromptRowHere, kPromptColumnHere + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(kPromptText[i]), 0x0B};
  }
  return page;
}

// The marquee under way: some of the message in the window, in yellow on black, the picture
// all round it.
bool shows_marquee(const EmulatedTerminal& screen) {
  if (screen.row_text(kWindowRow).find("My Board") == std::string::npos) return false;
  const std::size_t at = screen.row_text(kWindowRow).find("My Board");
  const int column = static_cast<int>(at) + 1;
  return column >= kLeft && column <= kRight && screen.cell(kWindowRow, column).foreground == 14;
}

bool shows_prompt(const EmulatedTerminal& screen) {
  return screen.text_at(kPromptRowHere, kPromptColumnHere, static_cast<int>(kPromptText.size())) ==
         kPromptText;
}

bool shows_credits(const EmulatedTerminal& screen) {
  return screen.row_text(1).starts_with("My Board ad ") &&
         screen.row_text(2).starts_with("telnet myboard.example ");
}

// What the caller sees at the prompt and then at the credits, cell for cell.
template <typename Caller>
void expect_the_board_ad(Caller& caller) {
  ASSERT_TRUE(caller.wait_for(shows_marquee)) << caller.screen().text();
  ASSERT_TRUE(caller.wait_for(shows_prompt)) << caller.screen().text();
  EXPECT_EQ(caller.screen().difference_from(page_at_prompt()), "");
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
  EXPECT_EQ(caller.screen().cell(1, 1).foreground, 10);
  EXPECT_EQ(caller.screen().cell(2, 1).foreground, 10);
  EXPECT_EQ(caller.screen().row_text(3), std::string(kColumns, ' '));
}

TEST(AdEndToEnd, AnAdOfItsOwnPlaysOverTelnetToEachFamily) {
  for (const char* picture : {"board.bin", "board.ans"})
    for (const char* type : {"syncterm", "xterm-256color"}) {
      SCOPED_TRACE(std::string(type) + ", " + picture);
      const BoardAd ad(picture);
      testing::ServedShow served(ad.dir.path(), {"--ad", ad.path});
      testing::TelnetCaller caller(served, testing::CallerOptions{.terminal_type = type});
      expect_the_board_ad(caller);
      const std::vector<pid_t> calls = served.wait_for_calls(1);
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(served.wait_for_call_end(calls[0]), 0) << served.log();
    }
}

TEST(AdEndToEnd, AnAdOfItsOwnPlaysInATerminal) {
  const BoardAd ad;
  testing::PtyOptions options;
  options.working_directory = ad.dir.path();
  options.arguments = {"--ad", ad.path};
  testing::PtySession session(options);
  expect_the_board_ad(session);
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
}

TEST(AdEndToEnd, AnAdOfItsOwnPlaysAsADoorAndUnderTheSshCommand) {
  {
    SCOPED_TRACE("door");
    const BoardAd ad;
    testing::DoorOptions options;
    options.working_directory = ad.dir.path();
    options.arguments = {"--ad", ad.path};
    testing::DoorSession door(options);
    expect_the_board_ad(door);
    door.type("\r");  // the credits are held until a key
    const testing::ExitResult result = door.wait_for_exit();
    EXPECT_EQ(result.status, 0) << door.error_output();
  }
  if (const std::string why = testing::ssh_unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  SCOPED_TRACE("ssh");
  const BoardAd ad;
  std::vector<std::string> arguments = testing::snippet_forced_arguments();
  arguments.insert(arguments.end(), {"--ad", ad.path});
  testing::SshServer server(ad.dir.path(), arguments);
  testing::PtyOptions options = testing::in_directory(ad.dir.path());
  options.command = server.caller_command(true);
  testing::PtySession session(options);
  expect_the_board_ad(session);
  EXPECT_EQ(session.wait_for_exit().status, 0) << server.log();
}

// Served, an ad that cannot play is refused before the caller is sent a byte, not even the
// telnet offers, its error left in the system log rather than on the connection.
TEST(AdEndToEnd, ACallerIsSentNothingWhenTheAdCannotPlay) {
  const BoardAd ad;
  const std::string broken =
      ad.dir.write("broken.toml", "picture = \"board.bin\"\n[prompt]\nrow = 0\n").string();
  testing::ServedShow served(ad.dir.path(), {"--ad", broken});
  testing::TelnetCaller caller(served, testing::CallerOptions{});
  const std::vector<pid_t> calls = served.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(served.wait_for_call_end(calls[0]), 2) << served.log();
  EXPECT_TRUE(caller.wait_until_closed());
  EXPECT_EQ(caller.received(), "");
}

// A folder: a broken ad is skipped, with its error on standard error, for one that plays; a
// folder where none plays is refused with the last error and status 2, nothing on the screen.
TEST(AdEndToEnd, AFolderSkipsTheAdThatCannotPlayAndRefusesWhenNoneCan) {
  const BoardAd ad;
  testing::TempDir folder;
  const std::string broken =
      folder
          .write("broken.toml", "picture = \"" + ad.dir.path().string() +
                                    "/board.bin\"\n[credits]\ncolour = \"pink\"\n")
          .string();
  for (int run = 0; run < 3; ++run) {
    testing::PtyOptions options;
    options.working_directory = folder.path();
    options.arguments = {"--ad", folder.path().string()};
    options.redirected_input = "\r";
    testing::PtySession session(options);
    if (run == 0) {
      // The first run has only the broken ad to choose.
      const testing::ExitResult result = session.wait_for_exit();
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(
          session.output(),
          "bbs-ad: " + broken +
              ":3: key 'credits.colour': 'pink' is no colour (0 to 15, "
              "or black, blue, green, cyan, red, magenta, brown, light grey, dark grey, light "
              "blue, light green, light cyan, light red, light magenta, yellow, white)\r\n");
      std::filesystem::copy_file(ad.path, folder.path() / "good.toml");
      std::filesystem::copy_file(ad.dir.path() / "board.bin", folder.path() / "board.bin");
      continue;
    }
    ASSERT_TRUE(session.wait_for(shows_credits)) << session.screen().text();
    const testing::ExitResult result = session.wait_for_exit();
    EXPECT_EQ(result.status, 0);
    // Whichever came first: the broken ad is named only as skipped.
    const std::string& shown = session.output();
    const std::size_t skipped = shown.find("bbs-ad: " + broken + ":3: ");
    if (skipped != std::string::npos) {
      EXPECT_NE(shown.find("(skipped)", skipped), std::string::npos);
    }
  }
}

// --check reads without playing: one finding a line, each naming where, and the status that
// says whether it plays as drawn, with warnings, or not at all.
TEST(AdEndToEnd, CheckSaysWhatAFilePlaysAs) {
  const BoardAd ad;
  const std::string folder = ad.dir.path().string();
  ad.dir.write("blank.bin", screen_image(VideoBuffer{}));
  ad.dir.write("on-blank.toml", "picture = \"blank.bin\"\n");
  ad.dir.write("broken.toml", "picture = \"board.bin\"\n[pauses]\nopening_ms = 90000\n");
  struct Case {
    std::string file;
    int status;
    std::vector<std::string> lines;
  };
  const std::string image = ", format: the show's own screen image, 4007 bytes";
  const std::string size = ", size: 80 x 25 cells; the page shows 80 x 25";
  const Case cases[] = {
      {"on-blank.toml",
       0,
       {"on-blank.toml, picture" + image, "on-blank.toml, picture" + size,
        "on-blank.toml, picture, cells drawn: 0 of the page's 2000",
        "on-blank.toml: the ad 'on-blank', 161 characters of marquee, 2 credit lines: plays as "
        "drawn"}},
      {"my-board.toml",
       1,
       {"my-board.toml, picture" + image, "my-board.toml, picture" + size,
        "my-board.toml, picture, cells drawn: 1999 of the page's 2000",
        "my-board.toml: the marquee's window (row 3, columns 5-24) lies over 20 drawn cells of "
        "the picture, hidden while it is up",
        "my-board.toml: the prompt (row 22, columns 10-19) lies over 10 drawn cells of the "
        "picture, hidden while it is up",
        "my-board.toml: the ad 'my-board', 61 characters of marquee, 2 credit lines"}},
      {"broken.toml",
       2,
       {"broken.toml:3: key 'pauses.opening_ms': 90000 is outside 0 to 60000 ms"}},
      {"board.bin",
       0,
       {"board.bin" + image, "board.bin" + size, "board.bin, cells drawn: 1999 of the page's 2000",
        "board.bin: plays as drawn"}},
      {"nothing.toml", 2, {"nothing.toml: No such file or directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const testing::CommandResult run =
        testing::run_command({BBS_AD_BINARY, "--check", folder + "/" + c.file});
    EXPECT_EQ(run.status, c.status);
    std::string expected;
    for (const std::string& line : c.lines) expected += folder + "/" + line + "\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.errors, "");
  }
}

// The export writes the ad's page as an .ANS whose SAUCE record is titled from the ad: read back,
// the same page; with no --ad, the built-in's picture from the working directory.
TEST(AdEndToEnd, ExportWritesThePageAsAnAnsThatReadsBackTheSame) {
  const BoardAd ad;
  const std::string out = (ad.dir.path() / "out.ans").string();
  testing::CommandResult run =
      testing::run_command({BBS_AD_BINARY, "--export-ans", out, "--ad", ad.path});
  ASSERT_EQ(run.status, 0) << run.errors;
  ArtRead read = read_art_file(out);
  ASSERT_TRUE(read.page) << read.error;
  EXPECT_EQ(read.page->format, ArtFormat::ans);
  EXPECT_EQ(read.page->cells, board_page());
  ASSERT_TRUE(read.page->sauce);
  EXPECT_EQ(read.page->sauce->title, "My Board ad");

  const testing::ShowDirectory show;
  run = testing::run_command({BBS_AD_BINARY, "--export-ans", out}, show.path());
  ASSERT_EQ(run.status, 0) << run.errors;
  read = read_art_file(out);
  ASSERT_TRUE(read.page) << read.error;
  EXPECT_EQ(read.page->cells, testing::shipped_picture_page());
  EXPECT_EQ(read.page->sauce->title, "Ghost Meadow BBS advertisement");

  // An ad that cannot be read writes nothing.
  std::filesystem::remove(out);
  run = testing::run_command({BBS_AD_BINARY, "--export-ans", out, "--ad", out + ".toml"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "bbs-ad: " + out + ".toml: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace bbs
