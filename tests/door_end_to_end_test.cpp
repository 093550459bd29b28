// The show run as a door, by a launcher in a BBS's shape: the drop file in a folder of its own,
// the caller's connection on a pty, on two pipes or as the call's socket inherited on
// descriptor 3, and the caller at the other end read back as a BBS terminal in code page 437.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "door/door_server.h"
#include "door/door_terminal.h"
#include "render/terminal_profile.h"
#include "show/intro_sequence.h"
#include "support/door_launcher.h"
#include "support/process_probe.h"
#include "support/shipped_screens.h"
#include "support/show_directory.h"
#include "support/system_log.h"
#include "support/temp_dir.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::DoorCall;
using testing::DoorLaunch;
using testing::DoorOptions;
using testing::DoorSession;
using testing::EmulatedTerminal;
using namespace std::string_view_literals;

constexpr int kAfterPrompt = kPromptColumn + 13;  // "Press [Enter]" is 13 characters

using testing::shows_credits;
using testing::shows_marquee;
using testing::shows_picture;

// The text alone is not enough: the cursor must also be visible and stand right after it. A test
// that waits for this knows the prompt has been drawn and nothing has been typed into it yet.
bool at_prompt(const EmulatedTerminal& screen) {
  return screen.text_at(kPromptRow, kPromptColumn, 13) == "Press [Enter]" &&
         screen.cursor_visible() && screen.cursor_row() == kPromptRow &&
         screen.cursor_column() == kAfterPrompt;
}

// The show's folder becomes the door's working directory, so the options hold its path and the
// ShowDirectory must outlive the session. Callers declare it first for that reason.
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
  const bool over_a_socket =
      launch == DoorLaunch::inherited_socket || launch == DoorLaunch::door_server;
  if (over_a_socket) {
    // What a telnet client may send a server, as if the door were one (DO ECHO, DO SGA, WILL
    // TTYPE, WILL NAWS, DO BINARY, SB TTYPE SEND): the BBS negotiates the call, so the door
    // answers none of it.
    door.send_raw(
        "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f\xff\xfd\x00\xff\xfa\x18\x01\xff\xf0"sv);
  }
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
  if (over_a_socket) {
    EXPECT_TRUE(door.commands().empty()) << "a door never negotiates";
  }
  if (launch == DoorLaunch::inherited_socket) {
    EXPECT_TRUE(door.launcher_reaches_caller("back at the menu\r\n"))
        << "the BBS goes on with the call";
  }
}

INSTANTIATE_TEST_SUITE_P(Door, DoorLaunchStyle,
                         ::testing::Values(DoorLaunch::pty, DoorLaunch::pipes,
                                           DoorLaunch::inherited_socket, DoorLaunch::door_server),
                         [](const ::testing::TestParamInfo<DoorLaunch>& info) {
                           std::string name = testing::door_launch_name(info.param);
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

// No key is sent once the credits are up, so the exit must come from their own time limit. That
// counts as a normal end, status 0, unlike a wait at the prompt that runs out.
TEST(DoorEndToEnd, CreditsEndTheDoorByThemselvesWithoutAKey) {
  testing::ShowDirectory show;
  DoorSession door(door_in(show, DoorLaunch::inherited_socket));
  door.type("\r");  // typed ahead: it answers the prompt when it comes
  ASSERT_TRUE(door.wait_for(shows_credits)) << door.screen().text();
  const testing::ExitResult result = door.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
}

// Keys typed before the credits (more after the Enter that answers the prompt) do not end their
// hold: with the credits on screen the door waits, for a new key or the hold's end, in a wait
// with a time limit; a key then ends it.
TEST(DoorEndToEnd, KeysTypedAheadDoNotEndTheCreditsHold) {
  testing::ShowDirectory show;
  DoorSession door(door_in(show, DoorLaunch::inherited_socket));
  door.type("\rxyz");
  ASSERT_TRUE(door.wait_for(shows_credits)) << door.screen().text();
  bool held = false;
  const auto deadline = std::chrono::steady_clock::now() + testing::kGenerousTimeout;
  while (!held && std::chrono::steady_clock::now() < deadline) {
    if (door.ended_within(std::chrono::milliseconds(0))) break;
    held = testing::is_timed_sleep(testing::system_call_blocked_in(door.pid()));
    if (!held) door.ended_within(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(held) << "a key typed ahead ended the credits' hold";
  door.type(" ");
  const testing::ExitResult result = door.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << door.error_output();
}

TEST_P(DoorLaunchStyle, CallerWhoHangsUpMidShowEndsTheDoorAtOnceWithStatus1) {
  const DoorLaunch launch = GetParam();
  testing::ShowDirectory show;
  DoorSession door(door_in(show, launch));
  // Waiting for the picture puts the hang-up in the middle of the show and not in the start-up,
  // where a different error could give the status.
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
  // A prompt left unanswered ends with 1, while credits left unanswered end with 0.
  EXPECT_EQ(result.status, 1);
}

TEST(DoorKeyWait, SmallerOfIdleAndMinutesLeft) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  // The idle limit and the minutes left are of two types: swapped, the call does not compile.
  static_assert(std::is_invocable_v<decltype(door_key_wait_seconds), seconds, minutes>);
  static_assert(!std::is_invocable_v<decltype(door_key_wait_seconds), minutes, seconds>);
  struct Case {
    seconds idle;
    minutes left;
    seconds limit;
  };
  const Case cases[] = {
      {seconds(300), minutes(60), seconds(300)},
      {seconds(300), minutes(2), seconds(120)},
      {seconds(0), minutes(2), seconds(120)},
      {seconds(30), minutes(0), seconds(1)},
      {seconds(0), minutes(0), seconds(1)},
      {seconds(0), minutes(999'999'999), seconds(2147483647)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door_key_wait_seconds(c.idle, c.left), c.limit)
        << c.idle.count() << " s, " << c.left.count() << " min";
  }
}

TEST(DoorServer, HostAndPortAreReadOrRefused) {
  struct Case {
    const char* text;
    std::optional<std::string> host;  // none: refused
    std::string port;
  };
  const Case cases[] = {
      {"127.0.0.1:4000", "127.0.0.1", "4000"},
      {"localhost:1", "localhost", "1"},
      {"[::1]:65535", "::1", "65535"},
      {"[fe80::1%eth0]:23", std::nullopt, ""},  // a zone is not taken
      {"127.0.0.1:00023", "127.0.0.1", "23"},
      {"LocalHost:23", "LocalHost", "23"},
      {"bbs-1.example.org:23", std::nullopt, ""},  // no name is looked up
      {"[127.0.0.1]:23", std::nullopt, ""},
      {"::1:23", std::nullopt, ""},  // an IPv6 address needs its brackets
      {"127.0.0.1:0", std::nullopt, ""},
      {"127.0.0.1:65536", std::nullopt, ""},
      {"127.0.0.1:", std::nullopt, ""},
      {"127.0.0.1", std::nullopt, ""},
      {":4000", std::nullopt, ""},
      {"::1:4000", std::nullopt, ""},  // IPv6 only in brackets
      {"[]:4000", std::nullopt, ""},
      {"[127.0.0.1]:4000", std::nullopt, ""},
      {"host name:4000", std::nullopt, ""},
      {"-o ProxyCommand=x:22", std::nullopt, ""},
      {"127.0.0.1:+23", std::nullopt, ""},
      {"127.0.0.1:4000x", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::optional<DoorServer> server = door_server_named(c.text);
    ASSERT_EQ(server.has_value(), c.host.has_value()) << c.text;
    if (!server) continue;
    EXPECT_EQ(server->host, *c.host) << c.text;
    EXPECT_EQ(server->port, c.port) << c.text;
  }
  EXPECT_EQ(door_server_text({"::1", "23"}), "[::1]:23");
}

TEST(DoorProfile, EmulationChoosesTheFamilyUnlessTheOptionsSayOtherwise) {
  struct Case {
    DoorEmulation emulation;
    std::optional<CharacterSet> charset;
    std::optional<std::string> terminal_type;
    TerminalFamily family;
    CharacterSet characters;
    bool positions_in_full = false;
  };
  constexpr auto bbs = TerminalFamily::ansi_bbs;
  constexpr auto cp437 = CharacterSet::cp437;
  const Case cases[] = {
      {DoorEmulation::ansi, std::nullopt, std::nullopt, bbs, cp437},
      {DoorEmulation::avatar, std::nullopt, std::nullopt, bbs, cp437, true},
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
    EXPECT_EQ(profile.positions_in_full, c.positions_in_full) << static_cast<int>(c.emulation);
  }
}

// An Avatar caller's terminal loses a cursor position without both its numbers (and prints it):
// the door's every move carries both, so the whole page and the prompt are drawn.
TEST(DoorEndToEnd, AvatarCallerSeesTheWholePictureAndThePrompt) {
  testing::ShowDirectory show;
  DoorOptions options = door_in(show, DoorLaunch::pty);
  options.call.emulation = 2;
  options.caller = profile_for_terminal_type("avatar");
  options.caller_loses_one_number_positions = true;
  DoorSession door(options);
  ASSERT_TRUE(door.wait_for(shows_picture)) << door.screen().text() << door.error_output();
  ASSERT_TRUE(door.wait_for(at_prompt)) << door.screen().text();
  EXPECT_EQ(door.screen().text().find("^["), std::string::npos) << door.screen().text();
  door.type("\r");
  ASSERT_TRUE(door.wait_for(shows_credits)) << door.screen().text();
  door.type(" ");
  const testing::ExitResult result = door.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << door.error_output();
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
    // Makes a condition for wait_for that searches the received bytes and ignores the screen,
    // since this show is plain lines with no fixed places. It keeps a view of the text and a
    // reference to the door, so the text must outlive the wait; the callers pass literals.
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
      // Carriage return, line feed and backspace move the cursor without an escape sequence, so
      // they are allowed beside printable ASCII.
      const bool plain =
          (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n' || byte == '\b';
      // Going through unsigned char prints a byte such as 0xC4 as 196 and not as -60 where char is
      // signed.
      EXPECT_TRUE(plain) << "byte " << static_cast<int>(static_cast<unsigned char>(byte));
      // One stray byte is enough to report; an escape sequence or a picture would otherwise fail
      // once for each byte.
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
    std::optional<std::string> named_as = std::nullopt;  // the command line's spelling
  };
  const Case cases[] = {
      {"DOOR32.SYS", DropFileKind::door32_sys, "\r\n"},
      {"door32.sys", DropFileKind::door32_sys, "\n"},
      {"DOOR.SYS", DropFileKind::door_sys, "\r\n"},
      {"door.sys", DropFileKind::door_sys, "\n"},
      {"DOOR32.SYS", DropFileKind::door32_sys, "\r\n", 9},
      // The board writes its own spelling; the command line names the usual one.
      {"door32.sys", DropFileKind::door32_sys, "\r\n", -1, "DOOR32.SYS"},
      {"Door.Sys", DropFileKind::door_sys, "\r\n", -1, "DOOR.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (" " + std::to_string(c.line_end.size())));
    testing::ShowDirectory show;
    DoorOptions options = door_in(show, DoorLaunch::pipes);
    options.kind = c.kind;
    options.drop_file_name = c.name;
    options.call.line_end = c.line_end;
    options.call.handle = c.handle;
    options.drop_file_named_as = c.named_as;
    DoorSession door(options);
    EXPECT_TRUE(door.wait_for(shows_picture)) << door.screen().text() << door.error_output();
  }
}

TEST(DoorEndToEnd, UnusableDropFileIsOneLineOnStandardErrorAndStatus2WithNothingSent) {
  const std::string door32 = testing::drop_file_text(DropFileKind::door32_sys, DoorCall{});
  const std::string kNoCallerOnStandardInput =
      " puts the caller on standard input, and standard input is no terminal, pipe, socket or "
      "file";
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
      {"DOOR32.SYS", testing::with_line(door32, 9, "2147483648"),
       " line 9: the minutes left must be a whole number from 0 to 999999999, not '2147483648'"},
      // The caller put on standard input, where there is only /dev/null: refused before a byte.
      {"DOOR32.SYS", testing::drop_file_text(DropFileKind::door32_sys, DoorCall{.comm_type = 0}),
       " line 1: comm type 0 (local)" + kNoCallerOnStandardInput, DoorLaunch::inherited_socket},
      {"DOOR32.SYS", testing::with_line(door32, 2, "-1"),
       " line 2: a handle below 0" + kNoCallerOnStandardInput, DoorLaunch::inherited_socket},
      {"DOOR.SYS", testing::drop_file_text(DropFileKind::door_sys, DoorCall{}),
       " line 1: the COM port" + kNoCallerOnStandardInput, DoorLaunch::inherited_socket},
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

// A socket of a kind no call comes on, made by the test and handed over as the DOOR32.SYS
// handle; the far end, where there is one, shows whether anything was sent.
struct WrongSocket {
  const char* kind;
  int handed_over = -1;
  int far_end = -1;
  std::string what;  // after "handle 3 is "
};

sockaddr_in loopback_address(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return address;
}

int bound_to_loopback(int type) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

std::vector<WrongSocket> wrong_sockets() {
  std::vector<WrongSocket> sockets;
  const int listener = bound_to_loopback(SOCK_STREAM);
  EXPECT_EQ(listen(listener, 1), 0);
  sockets.push_back({"listening TCP", listener, -1, "a listening socket"});
  sockets.push_back({"unconnected TCP", socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), -1,
                     "a socket with no connection"});
  const int udp_peer = bound_to_loopback(SOCK_DGRAM);
  const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in peer = loopback_address(udp_peer);
  EXPECT_EQ(connect(udp, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
  sockets.push_back({"connected UDP", udp, udp_peer, "a datagram socket"});
  int pair[2] = {-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
  sockets.push_back({"AF_UNIX datagram pair", pair[0], pair[1], "a datagram socket"});
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  sockets.push_back(
      {"AF_UNIX sequenced-packet pair", pair[0], pair[1], "a sequenced-packet socket"});
  return sockets;
}

TEST(DoorEndToEnd, HandleOfASocketNoCallComesOnIsOneLineAndStatus2WithNothingSent) {
  for (const WrongSocket& wrong : wrong_sockets()) {
    SCOPED_TRACE(wrong.kind);
    testing::ShowDirectory show;
    DoorOptions options = door_in(show, DoorLaunch::inherited_socket);
    options.handed_over_fd = wrong.handed_over;
    {
      DoorSession door(options);
      const testing::ExitResult result = door.wait_for_exit();
      EXPECT_TRUE(result.exited);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(door.error_output(), "bbs-ad: " + door.drop_file().string() +
                                         " line 2: handle 3 is " + wrong.what +
                                         ", not a caller's connection (a connected stream "
                                         "socket)\n");
    }
    if (wrong.far_end >= 0) {
      char byte = 0;
      EXPECT_EQ(recv(wrong.far_end, &byte, 1, MSG_DONTWAIT), -1) << "nothing is sent";
      close(wrong.far_end);
    }
    close(wrong.handed_over);
  }
}

TEST(DoorEndToEnd, DoorServerIsConnectedToByAddressOrNameAndARefusalIsOneLineAndStatus2) {
  struct Case {
    std::string host;
    bool closed;  // the door server takes no connection
  };
  const Case cases[] = {{"127.0.0.1", false}, {"localhost", false}, {"127.0.0.1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + (c.closed ? " closed" : ""));
    testing::ShowDirectory show;
    DoorOptions options = door_in(show, DoorLaunch::door_server);
    options.door_server_host = c.host;
    options.door_server_closed = c.closed;
    DoorSession door(options);
    if (!c.closed) {
      EXPECT_TRUE(door.wait_for(shows_picture)) << door.screen().text() << door.error_output();
      continue;
    }
    const testing::ExitResult result = door.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 2);
    const std::string& line = door.error_output();
    EXPECT_TRUE(line.starts_with("bbs-ad: cannot connect to the door server 127.0.0.1:")) << line;
    EXPECT_TRUE(line.ends_with(": Connection refused\n")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  }
}

TEST(DoorEndToEnd, ErrorLineOnTheCallersOwnConnectionIsAShortLineThereAndTheReasonInTheLog) {
  testing::SystemLog log;
  if (!log.available()) GTEST_SKIP() << "a mount namespace of the test's own needs root";
  const std::string door32 = testing::drop_file_text(DropFileKind::door32_sys, DoorCall{});
  for (const DoorLaunch launch : {DoorLaunch::pty, DoorLaunch::pipes}) {
    SCOPED_TRACE(testing::door_launch_name(launch));
    testing::ShowDirectory show;
    DoorOptions options = door_in(show, launch);
    options.drop_file_text = testing::cut_before_line(door32, 9);
    options.error_to_caller = true;
    options.system_log = &log;
    DoorSession door(options);
    const testing::ExitResult result = door.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 2);
    // The caller sees one short line and none of the board's paths.
    EXPECT_EQ(door.screen().text_at(1, 1, 63),
              "bbs-ad: this door cannot start; the reason is in the system log");
    EXPECT_EQ(door.received().find(door.drop_file().string()), std::string::npos);
    EXPECT_EQ(door.received().find("\x1b"), std::string::npos) << "nothing of the show";
    EXPECT_TRUE(log.wait_for_message(door.drop_file().string() +
                                     " line 9: missing: the file ends after line 8, and a "
                                     "DOOR32.SYS has 11 lines"))
        << ::testing::PrintToString(log.messages());
  }
}

// A picture that cannot be read: the caller gets the error report, and the note after it, which
// names the picture and the board's folder, goes to the system log when standard error is the
// caller's connection.
TEST(DoorEndToEnd, ImageFailureNoteOnTheCallersOwnConnectionGoesToTheLogOnly) {
  testing::SystemLog log;
  if (!log.available()) GTEST_SKIP() << "a mount namespace of the test's own needs root";
  for (const DoorLaunch launch : {DoorLaunch::pty, DoorLaunch::pipes}) {
    SCOPED_TRACE(testing::door_launch_name(launch));
    testing::TempDir empty;
    DoorOptions options;
    options.launch = launch;
    options.working_directory = empty.path();
    options.error_to_caller = true;
    options.system_log = &log;
    DoorSession door(options);
    ASSERT_TRUE(door.wait_for_text(4, 1, "Hit any key to return to system"))
        << door.screen().text();
    // Keys typed before the report's key wait are discarded: typed until one ends it.
    for (int tries = 0; tries < 600 && !door.ended_within(std::chrono::milliseconds(100));
         ++tries) {
      door.type(" ");
    }
    const testing::ExitResult result = door.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    const std::string folder = std::filesystem::canonical(empty.path()).string();
    EXPECT_EQ(door.received().find(folder), std::string::npos) << door.received();
    EXPECT_EQ(door.received().find("plax.bin"), std::string::npos) << door.received();
    EXPECT_TRUE(log.wait_for_message("no plax.bin in " + folder))
        << ::testing::PrintToString(log.messages());
  }
}

// An ad that cannot load, on a board whose door's standard error is the caller's own: the caller
// is told only that the show cannot start, the board's paths go to the system log alone.
TEST(DoorEndToEnd, AnAdThatCannotLoadOnTheCallersOwnConnectionGoesToTheLogOnly) {
  testing::SystemLog log;
  if (!log.available()) GTEST_SKIP() << "a mount namespace of the test's own needs root";
  for (const DoorLaunch launch : {DoorLaunch::pty, DoorLaunch::pipes}) {
    SCOPED_TRACE(testing::door_launch_name(launch));
    testing::TempDir board;
    const std::string missing =
        (std::filesystem::canonical(board.path()) / "no-such-ad.toml").string();
    DoorOptions options;
    options.launch = launch;
    options.working_directory = board.path();
    options.arguments = {"--ad", missing};
    options.error_to_caller = true;
    options.system_log = &log;
    DoorSession door(options);
    const testing::ExitResult result = door.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(door.received().find("this show cannot start; the reason is in the system log"),
              std::string::npos)
        << door.received();
    EXPECT_EQ(door.received().find(missing), std::string::npos) << door.received();
    EXPECT_TRUE(log.wait_for_message(missing)) << ::testing::PrintToString(log.messages());
  }
}

}  // namespace
}  // namespace bbs
