// The show run as a door, by a launcher in a BBS's shape: the drop file in a folder of its own,
// the caller's connection on a pty, on two pipes or as the call's socket inherited on
// descriptor 3, and the caller at the other end read back as a BBS terminal in code page 437.
#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "door/door_terminal.h"
#include "render/terminal_profile.h"
#include "show/intro_sequence.h"
#include "support/door_launcher.h"
#include "support/shipped_screens.h"
#include "support/show_directory.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::DoorCall;
using testing::DoorLaunch;
using testing::DoorOptions;
using testing::DoorSession;
using testing::EmulatedTerminal;

constexpr int kAfterPrompt = kPromptColumn + 13;  // "Press [Enter]" is 13 characters

using testing::shows_credits;
using testing::shows_marquee;
using testing::shows_picture;

bool at_prompt(const EmulatedTerminal& screen) {
  return screen.text_at(kPromptRow, kPromptColumn, 13) == "Press [Enter]" &&
         screen.cursor_visible() && screen.cursor_row() == kPromptRow &&
         screen.cursor_column() == kAfterPrompt;
}

DoorOptions door_in(const testing::ShowDirectory& show, DoorLaunch launch) {
  DoorOptions options;
  options.launch = launch;
  options.working_directory = show.path();
  return options;
}

// Each launch style, one test of each kind.
class DoorLaunchStyle : public ::testing::TestWithParam<DoorLaunch> {};

TEST_P(DoorLaunchStyle, ShowsTheWholeShowHoldsTheCreditsAndGivesTheCallerBack) {
  const DoorLaunch launch = GetParam();
  testing::ShowDirectory show;
  DoorSession door(door_in(show, launch));

  ASSERT_TRUE(door.wait_for(shows_picture)) << door.screen().text() << door.error_output();
  ASSERT_TRUE(door.wait_for(shows_marquee)) << door.screen().text();
  ASSERT_TRUE(door.wait_for(at_prompt)) << door.screen().text();
  // Left is one key, not an Esc (which would clear the line) and "[D": "helo", Left, "x"
  // overwrites the "o".
  door.type("helo\x1b[Dx");
  ASSERT_TRUE(door.wait_for([](const EmulatedTerminal& screen) {
    return screen.text_at(kPromptRow, kPromptColumn, 17) == "Press [Enter]helx" &&
           screen.cursor_row() == kPromptRow && screen.cursor_column() == kAfterPrompt + 4;
  })) << door.screen().text();
  door.type("\r");
  ASSERT_TRUE(door.wait_for(shows_credits)) << door.screen().text();
  // The credits are held for the caller to read: the door goes on until a key.
  EXPECT_TRUE(door.running());
  door.type(" ");
  const testing::ExitResult result = door.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << door.error_output();
  EXPECT_TRUE(shows_credits(door.screen()));

  // Given back to the BBS's terminal: default colours, the cursor shown, autowrap on again.
  EXPECT_TRUE(door.screen().pen_is_default());
  EXPECT_TRUE(door.screen().cursor_visible());
  const std::string& bytes = door.received();
  ASSERT_NE(bytes.rfind("\x1b[?7h"), std::string::npos);
  EXPECT_GT(bytes.rfind("\x1b[?7h"), bytes.rfind("\x1b[?7l"));
  EXPECT_EQ(testing::stray_byte_for(bytes, profile_for_terminal_type("syncterm")), "");
  EXPECT_EQ(door.error_output(), "");
  if (launch == DoorLaunch::inherited_socket) {
    EXPECT_TRUE(door.commands().empty()) << "a door never negotiates";
    EXPECT_TRUE(door.launcher_reaches_caller("back at the menu\r\n"))
        << "the BBS goes on with the call";
  }
}

INSTANTIATE_TEST_SUITE_P(Door, DoorLaunchStyle,
                         ::testing::Values(DoorLaunch::pty, DoorLaunch::pipes,
                                           DoorLaunch::inherited_socket),
                         [](const ::testing::TestParamInfo<DoorLaunch>& info) {
                           std::string name = testing::door_launch_name(info.param);
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

TEST(DoorEndToEnd, CreditsEndTheDoorByThemselvesWithoutAKey) {
  testing::ShowDirectory show;
  DoorSession door(door_in(show, DoorLaunch::inherited_socket));
  door.type("\r");  // typed ahead: it answers the prompt when it comes
  ASSERT_TRUE(door.wait_for(shows_credits)) << door.screen().text();
  const testing::ExitResult result = door.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
}

TEST_P(DoorLaunchStyle, CallerWhoHangsUpMidShowEndsTheDoorAtOnceWithStatus1) {
  const DoorLaunch launch = GetParam();
  testing::ShowDirectory show;
  DoorSession door(door_in(show, launch));
  ASSERT_TRUE(door.wait_for(shows_picture)) << door.screen().text();
  door.hang_up();
  const testing::ExitResult result = door.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
}

TEST(DoorEndToEnd, PromptWaitsNoLongerThanTheMinutesLeft) {
  // No minutes left: the prompt's wait ends at once (after a second, the shortest limit),
  // well before --idle's ten minutes.
  testing::ShowDirectory show;
  DoorOptions options = door_in(show, DoorLaunch::inherited_socket);
  options.call.minutes_left = 0;
  options.arguments = {"--idle", "600"};
  DoorSession door(options);
  ASSERT_TRUE(door.wait_for(at_prompt)) << door.screen().text();
  const testing::ExitResult result = door.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
}

TEST(DoorKeyWait, SmallerOfIdleAndMinutesLeft) {
  struct Case {
    int idle_seconds;
    int minutes_left;
    int limit;
  };
  const Case cases[] = {
      {300, 60, 300}, {300, 2, 120}, {0, 2, 120},
      {30, 0, 1},     {0, 0, 1},     {0, 999'999'999, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door_key_wait_seconds(c.idle_seconds, c.minutes_left), c.limit)
        << c.idle_seconds << " s, " << c.minutes_left << " min";
  }
}

TEST(DoorProfile, EmulationChoosesTheFamilyUnlessTheOptionsSayOtherwise) {
  struct Case {
    DoorEmulation emulation;
    std::optional<CharacterSet> charset;
    std::optional<std::string> terminal_type;
    TerminalFamily family;
    CharacterSet characters;
  };
  constexpr auto bbs = TerminalFamily::ansi_bbs;
  constexpr auto cp437 = CharacterSet::cp437;
  const Case cases[] = {
      {DoorEmulation::ansi, std::nullopt, std::nullopt, bbs, cp437},
      {DoorEmulation::avatar, std::nullopt, std::nullopt, bbs, cp437},
      {DoorEmulation::rip, std::nullopt, std::nullopt, bbs, cp437},
      {DoorEmulation::maxgfx, std::nullopt, std::nullopt, bbs, cp437},
      {DoorEmulation::ansi, CharacterSet::utf8, std::nullopt, bbs, CharacterSet::utf8},
      {DoorEmulation::ascii, std::nullopt, std::nullopt, TerminalFamily::dumb,
       profile_for_terminal_type("dumb").characters},
      {DoorEmulation::ansi, std::nullopt, "vt220", TerminalFamily::dec,
       profile_for_terminal_type("vt220").characters},
  };
  for (const Case& c : cases) {
    const TerminalProfile profile = door_profile(c.emulation, c.charset, c.terminal_type);
    EXPECT_EQ(profile.family, c.family) << static_cast<int>(c.emulation);
    EXPECT_EQ(profile.characters, c.characters) << static_cast<int>(c.emulation);
    EXPECT_EQ(profile.colours, ColourMode::ansi16) << static_cast<int>(c.emulation);
  }
}

TEST(DoorEndToEnd, AsciiCallerGetsTheShowAsPlainLinesWithNoEscapeByte) {
  for (const DropFileKind kind : {DropFileKind::door32_sys, DropFileKind::door_sys}) {
    SCOPED_TRACE(kind == DropFileKind::door32_sys ? "DOOR32.SYS" : "DOOR.SYS");
    testing::ShowDirectory show;
    DoorOptions options = door_in(show, DoorLaunch::pipes);
    options.kind = kind;
    options.drop_file_name = kind == DropFileKind::door32_sys ? "DOOR32.SYS" : "DOOR.SYS";
    options.call.emulation = 0;
    DoorSession door(options);
    const auto sent = [&door](std::string_view text) {
      return [&door, text](const EmulatedTerminal&) {
        return door.received().find(text) != std::string::npos;
      };
    };
    ASSERT_TRUE(door.wait_for(sent("Press [Enter]"))) << door.received();
    door.type("\r");
    ASSERT_TRUE(door.wait_for(sent("Call (555) 014-2288 - SysOp: Wolfhammer"))) << door.received();
    EXPECT_NE(door.received().find("Ghost Meadow BBS advertisement"), std::string::npos);
    door.type(" ");
    const testing::ExitResult result = door.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << door.error_output();
    for (const char byte : door.received()) {
      const bool plain =
          (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n' || byte == '\b';
      EXPECT_TRUE(plain) << "byte " << static_cast<int>(static_cast<unsigned char>(byte));
      if (!plain) break;
    }
  }
}

TEST(DoorEndToEnd, DropFilesOfEitherFormAndNameStartTheShow) {
  struct Case {
    const char* name;
    DropFileKind kind;
    std::string line_end;
    int handle = -1;  // a socket handle the door does not inherit: the caller is on the pipes
  };
  const Case cases[] = {
      {"DOOR32.SYS", DropFileKind::door32_sys, "\r\n"},
      {"door32.sys", DropFileKind::door32_sys, "\n"},
      {"DOOR.SYS", DropFileKind::door_sys, "\r\n"},
      {"door.sys", DropFileKind::door_sys, "\n"},
      {"DOOR32.SYS", DropFileKind::door32_sys, "\r\n", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (" " + std::to_string(c.line_end.size())));
    testing::ShowDirectory show;
    DoorOptions options = door_in(show, DoorLaunch::pipes);
    options.kind = c.kind;
    options.drop_file_name = c.name;
    options.call.line_end = c.line_end;
    options.call.handle = c.handle;
    DoorSession door(options);
    EXPECT_TRUE(door.wait_for(shows_picture)) << door.screen().text() << door.error_output();
  }
}

TEST(DoorEndToEnd, UnusableDropFileIsOneLineOnStandardErrorAndStatus2WithNothingSent) {
  const std::string door32 = testing::drop_file_text(DropFileKind::door32_sys, DoorCall{});
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file at all
    std::string line;                 // after "bbs-ad: PATH"
    DoorLaunch launch = DoorLaunch::pipes;
  };
  const Case cases[] = {
      {"DOOR32.SYS", std::nullopt, ": cannot be read: No such file or directory"},
      {"DOOR32.SYS", testing::cut_before_line(door32, 9),
       " line 9: missing: the file ends after line 8, and a DOOR32.SYS has 11 lines"},
      {"door32.sys", testing::with_line(door32, 10, "ANSI"),
       " line 10: the emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGfx) must be a whole "
       "number from 0 to 4, not 'ANSI'"},
      {"DOOR.SYS", testing::with_line(testing::drop_file_text(DropFileKind::door_sys, {}), 20, "X"),
       " line 20: the graphics mode must be GR, NG or 7E, not 'X'"},
      {"DOOR32.SYS", testing::with_line(door32, 2, "9"),
       " line 2: handle 9 is not an open socket, and standard input is no connection",
       DoorLaunch::inherited_socket},
      {"CALLINFO.BBS", door32, ": not a drop file's name: DOOR32.SYS or DOOR.SYS, in any case"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::ShowDirectory show;
    DoorOptions options = door_in(show, c.launch);
    options.drop_file_name = c.name;
    options.drop_file_text = c.text;
    options.drop_file_written = c.text.has_value();
    DoorSession door(options);
    const testing::ExitResult result = door.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(door.error_output(), "bbs-ad: " + door.drop_file().string() + c.line + "\n");
    EXPECT_EQ(door.received(), "") << "nothing reaches the caller";
  }
}

}  // namespace
}  // namespace bbs
