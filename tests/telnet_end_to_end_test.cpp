// The show served to callers over telnet, as a board serves it: systemd-socket-activate on a
// loopback port starting `bbs-ad --telnet` per call, called by Debian's telnet client in a real
// pseudo-terminal and by a caller of the test's own.
#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "render/terminal_profile.h"
#include "support/marquee_pages.h"
#include "support/process_probe.h"
#include "support/pty_session.h"
#include "support/served_show.h"
#include "support/shipped_screens.h"
#include "support/show_directory.h"
#include "support/telnet_caller.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::CallerAnswers;
using testing::CallerOptions;
using testing::EmulatedTerminal;
using testing::ServedShow;
using testing::TelnetCaller;
using namespace testing::telnet_bytes;

// The show's texts as a caller reads them.
constexpr std::string_view kPromptText = "Press [Enter]";
constexpr int kPromptRow = 19;
constexpr int kPromptColumn = 35;
constexpr int kAfterPrompt = kPromptColumn + static_cast<int>(kPromptText.size());

using testing::shows_credits;
using testing::shows_marquee;
using testing::shows_picture;

bool shows_prompt(const EmulatedTerminal& screen) {
  return screen.text_at(kPromptRow, kPromptColumn, static_cast<int>(kPromptText.size())) ==
         kPromptText;
}

// The one call served so far, once it has started.
pid_t the_call(ServedShow& served) {
  const std::vector<pid_t> calls = served.wait_for_calls(1);
  return calls.empty() ? -1 : calls.front();
}

// Ends the call and expects it gone: its status as the socket manager saw it, the process no
// more.
void expect_call_ended(ServedShow& served, pid_t call, int status) {
  const std::optional<int> ended = served.wait_for_call_end(call);
  ASSERT_TRUE(ended.has_value()) << "the call is still running\n" << served.log();
  EXPECT_EQ(*ended, status) << served.log();
  EXPECT_FALSE(testing::process_running(call));
}

TEST(TelnetEndToEnd, DebianTelnetCallerSeesTheShowAndTheCredits) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  testing::PtyOptions options = testing::in_directory(show.path());
  options.command = {"telnet", served.address(), std::to_string(served.port())};
  testing::PtySession session(options);

  ASSERT_TRUE(session.wait_for(shows_picture)) << session.screen().text();
  ASSERT_TRUE(session.wait_for(shows_marquee)) << session.screen().text();
  session.type("\r");
  ASSERT_TRUE(session.wait_for(shows_credits)) << session.screen().text();
  expect_call_ended(served, the_call(served), 0);
  EXPECT_TRUE(session.wait_for_exit().exited) << "the telnet client ends with the call";
  EXPECT_TRUE(session.screen().cursor_visible());
  EXPECT_TRUE(session.screen().pen_is_default());
}

TEST(TelnetEndToEnd, BbsTerminalCallerGetsTheShowInCodePage437AndItsKeysEditTheLine) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  TelnetCaller caller(served, CallerOptions{});  // SyncTERM, 80 x 25

  ASSERT_TRUE(caller.wait_for(shows_picture)) << caller.screen().text();
  ASSERT_TRUE(caller.wait_for([](const EmulatedTerminal& screen) {
    return screen.cursor_visible() && screen.cursor_row() == kPromptRow &&
           screen.cursor_column() == kAfterPrompt;
  })) << caller.screen().text();
  // SyncTERM's keys: "helo", Left, Insert ("ESC [ @"), "l", End ("ESC [ K"), "xy" and two
  // Backspaces (byte 8) make "hello"; Home, Delete (byte 127), Insert (a move ended the first)
  // and "j" make "jello".
  caller.type("helo\x1b[D\x1b[@l\x1b[Kxy\x08\x08\x1b[H\x7f\x1b[@j");
  ASSERT_TRUE(caller.wait_for_text(kPromptRow, kPromptColumn, std::string(kPromptText) + "jello  "))
      << caller.screen().text();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
  EXPECT_TRUE(caller.wait_until_closed());
  expect_call_ended(served, the_call(served), 0);
  EXPECT_TRUE(caller.screen().cursor_visible());
  EXPECT_TRUE(caller.screen().pen_is_default());

  // Only what an ANSI-BBS terminal knows, each cell one code page 437 byte, none of it UTF-8
  // (the picture's box and block characters would begin E2 94 to E2 96).
  EXPECT_EQ(testing::stray_byte_for(caller.data(), profile_for_terminal_type("syncterm")), "");
  for (const char second : {'\x94', '\x95', '\x96'}) {
    EXPECT_EQ(caller.data().find(std::string{'\xe2', second}), std::string::npos);
  }
  // Every command the caller saw is one of the offers or the request for the terminal type: a
  // byte 255 of the show's, sent undoubled, would have begun some other command here.
  const std::string request = {IAC, SB, TTYPE, 1, IAC, SE};
  for (const std::string& command : caller.commands()) {
    const bool offer = command.size() == 3 && (command[1] == WILL || command[1] == DO);
    EXPECT_TRUE(offer || command == request) << "command of " << command.size() << " bytes";
  }
  EXPECT_EQ(caller.data().find(CallerOptions{}.terminal_type), std::string::npos)
      << "the terminal type is never sent back";
}

TEST(TelnetEndToEnd, CharsetOptionSendsABbsTerminalUtf8) {
  testing::ShowDirectory show;
  ServedShow served(show.path(), {"--charset", "utf8"});
  TelnetCaller caller(served, CallerOptions{.charset = CharacterSet::utf8});
  ASSERT_TRUE(caller.wait_for(shows_picture)) << caller.screen().text();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
  expect_call_ended(served, the_call(served), 0);
  EXPECT_EQ(testing::stray_byte_for(caller.data(),
                                    profile_for_terminal_type("syncterm", CharacterSet::utf8)),
            "");
}

TEST(TelnetEndToEnd, CallerThatNeverNegotiatesGetsTheOffersThenTheShow) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  TelnetCaller caller(served, CallerOptions{.answers = CallerAnswers::nothing});

  ASSERT_TRUE(caller.wait_for(shows_picture)) << caller.screen().text();
  const std::string offers = {IAC, WILL, ECHO_,  IAC, WILL, SGA,  IAC, WILL, BINARY,
                              IAC, DO,   BINARY, IAC, DO,   NAWS, IAC, DO,   TTYPE};
  EXPECT_EQ(caller.received().substr(0, offers.size()), offers) << "the offers come first";
  caller.type("\r\n");
  ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
  expect_call_ended(served, the_call(served), 0);
}

// A BBS terminal leaves the call's screen the moment the connection closes: the credits are
// held, in a timed wait, until a key or the hold's end, then the call ends as normal. Keys typed
// ahead of the credits do not end the hold.
TEST(TelnetEndToEnd, TheCreditsAreHeldUntilAKeyOrTheHoldsEnd) {
  struct Case {
    const char* how;
    const char* key;  // typed once the call is held; none: the hold runs out
  };
  const Case cases[] = {{"a key ends the hold", " "}, {"the hold runs out", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    testing::ShowDirectory show;
    ServedShow served(show.path());
    TelnetCaller caller(served, CallerOptions{});
    caller.type("\rxyz");  // answers the prompt when it comes; the rest typed ahead
    ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
    const pid_t call = the_call(served);
    bool held = false;
    const auto deadline = std::chrono::steady_clock::now() + testing::kGenerousTimeout;
    while (!held && testing::process_running(call) && std::chrono::steady_clock::now() < deadline) {
      held = testing::is_timed_sleep(testing::system_call_blocked_in(call));
      if (!held) caller.pump(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(held) << "the call ended without holding the credits";
    if (c.key != nullptr) caller.type(c.key);
    EXPECT_TRUE(caller.wait_until_closed());
    expect_call_ended(served, call, 0);
    EXPECT_TRUE(shows_credits(caller.screen()));
  }
}

// The first window size the caller gives is the one the page is drawn at: on 23 rows the page's
// first 23, the prompt and the credits where they belong. (24 rows have a rule of their own.)
TEST(TelnetEndToEnd, CallerAt80By23GetsThePageAtItsSize) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  TelnetCaller caller(served, CallerOptions{.columns = 80, .rows = 23});
  ASSERT_TRUE(caller.wait_for(shows_marquee)) << caller.screen().text();
  ASSERT_TRUE(caller.wait_for(shows_prompt)) << caller.screen().text();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
  expect_call_ended(served, the_call(served), 0);
}

struct NewSize {
  int rows;
  int columns;
  const char* name;
  friend void PrintTo(const NewSize& c, std::ostream* os) { *os << c.name; }
};

class NewWindowSize : public ::testing::TestWithParam<NewSize> {};

// The window takes a new size and fills with what the caller's terminal drew itself: only the
// server's redraw at the new size (its rows and its columns) clears it and shows the page.
TEST_P(NewWindowSize, RedrawsThePageAtIt) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  TelnetCaller caller(served, CallerOptions{});
  ASSERT_TRUE(caller.wait_for(shows_marquee)) << caller.screen().text();
  caller.resize_screen(GetParam().rows, GetParam().columns);
  caller.send_raw(window_size(GetParam().columns, GetParam().rows));
  ASSERT_TRUE(caller.wait_for([](const EmulatedTerminal& screen) {
    return shows_marquee(screen) && testing::difference_outside_page(screen).empty();
  })) << caller.screen().text();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
  expect_call_ended(served, the_call(served), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NewWindowSize,
                         ::testing::Values(NewSize{40, 120, "grows_to_120x40"},
                                           NewSize{25, 60, "narrows_to_60x25"}),
                         [](const ::testing::TestParamInfo<NewSize>& info) {
                           return std::string(info.param.name);
                         });

TEST(TelnetEndToEnd, CallerWhoHangsUpMidMarqueeEndsTheCall) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  TelnetCaller caller(served, CallerOptions{});
  ASSERT_TRUE(caller.wait_for(shows_marquee)) << caller.screen().text();
  const pid_t call = the_call(served);
  caller.hang_up();
  expect_call_ended(served, call, 1);
}

// A call has no terminal to give back: a stop signal sent to it from outside is ignored, and the
// call plays on to its end instead of freezing the caller's screen.
TEST(TelnetEndToEnd, StopSignalsFromOutsideLeaveTheCallPlayingOn) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  TelnetCaller caller(served, CallerOptions{});
  ASSERT_TRUE(caller.wait_for(shows_marquee)) << caller.screen().text();
  const pid_t call = the_call(served);
  for (const int stop : {SIGTTIN, SIGTTOU, SIGTSTP}) {
    ASSERT_EQ(kill(call, stop), 0);
    caller.pump(std::chrono::milliseconds(0));
  }
  // The marquee moves on: a frame other than the one on the screen now.
  const std::string frame = caller.screen().text_at(19, 17, 47);
  ASSERT_TRUE(caller.wait_for([&frame](const EmulatedTerminal& screen) {
    return shows_marquee(screen) && screen.text_at(19, 17, 47) != frame;
  })) << caller.screen().text();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
  expect_call_ended(served, call, 0);
}

TEST(TelnetEndToEnd, CallerWhoNeverReadsIsGoneAfterTheStallLimit) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  // It never reads, so it never answers either; its small buffer fills with the first page.
  TelnetCaller caller(served,
                      CallerOptions{.answers = CallerAnswers::nothing, .receive_buffer = 2048});
  expect_call_ended(served, the_call(served), 1);
}

TEST(TelnetEndToEnd, CommandsSplitAtEveryByteAndOddSubnegotiationsDoNoHarm) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  TelnetCaller caller(served, CallerOptions{});
  ASSERT_TRUE(caller.wait_for(shows_marquee)) << caller.screen().text();

  // Commas are what the prompt would refuse ("Redo from start") if any of these leaked as keys.
  std::string odd = std::string{IAC, NOP} + window_size(0, 0) + window_size(65535, 65535) +
                    window_size(80, 25) + std::string{IAC, SB, TTYPE, 0} + std::string(20000, ',') +
                    std::string{IAC, SE} + std::string{IAC, SB, 42, ',', IAC, IAC, ',', IAC, SE};
  for (const char byte : odd) {
    caller.send_raw(std::string(1, byte));
    caller.pump(std::chrono::milliseconds(0));
  }
  caller.send_raw("\r");
  caller.pump(std::chrono::milliseconds(5));
  caller.send_raw(std::string(1, '\0'));
  ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
  expect_call_ended(served, the_call(served), 0);
}

TEST(TelnetEndToEnd, KeyWaitEndsTheCallAfterTheIdleLimit) {
  testing::ShowDirectory show;
  ServedShow served(show.path(), {"--idle", "1"});
  TelnetCaller caller(served, CallerOptions{});
  ASSERT_TRUE(caller.wait_for(shows_prompt)) << caller.screen().text();
  ASSERT_TRUE(caller.wait_until_closed());
  expect_call_ended(served, the_call(served), 1);
  EXPECT_TRUE(caller.screen().cursor_visible()) << "the terminal is given back first";
  EXPECT_TRUE(caller.screen().pen_is_default());
  EXPECT_FALSE(shows_credits(caller.screen()));
}

// Waits until `ready` holds or `timeout` passes, looking every 10 ms; true if it held.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A caller who stops reading at the prompt while the redraws its new sizes ask for fill the
// connection and the answers to its requests pile up behind, and then a termination signal: the
// bytes that give the caller's terminal back wait for room only within their short bound, asleep,
// and the call ends.
TEST(TelnetEndToEnd, GiveBackToACallerWhoTakesNothingEndsWithinItsBoundAsleep) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  TelnetCaller caller(served, CallerOptions{.receive_buffer = 2048});
  ASSERT_TRUE(caller.wait_for(shows_prompt)) << caller.screen().text();
  const pid_t call = the_call(served);
  // From here on nothing is read. Each new size is a redraw of the whole page (held while the
  // connection holds the last), each toggle an answer queued at once.
  auto waits_for_room = [&] {
    return testing::descriptors_polled(testing::system_call_blocked_in(call)) == 3;
  };
  std::string some_toggles;
  for (int i = 0; i < 200; ++i) some_toggles += std::string{IAC, DONT, ECHO_, IAC, DO, ECHO_};
  for (int size = 0; size < 200 && !waits_for_room(); ++size) {
    caller.send_raw(window_size(size % 2 == 0 ? 90 : 100, 30) + some_toggles);
    wait_until(waits_for_room, std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(waits_for_room()) << "the connection never filled";
  // Requests that need answers, read while the call waits: the answers queue behind the redraw,
  // far more than the connection could take in the give-back's bound.
  std::string toggles;
  for (int i = 0; i < 5000; ++i) toggles += std::string{IAC, DONT, ECHO_, IAC, DO, ECHO_};
  caller.send_raw(toggles);
  ASSERT_TRUE(wait_until([&] { return caller.unsent() == 0 && waits_for_room(); },
                         testing::kGenerousTimeout));

  const auto sent = std::chrono::steady_clock::now();
  const std::optional<std::chrono::milliseconds> cpu_before = testing::cpu_time_of(call);
  ASSERT_TRUE(cpu_before.has_value());
  std::chrono::milliseconds cpu_after = *cpu_before;
  auto last_seen = sent;
  kill(call, SIGTERM);
  ASSERT_TRUE(wait_until(
      [&] {
        const std::optional<std::chrono::milliseconds> cpu = testing::cpu_time_of(call);
        if (!cpu || !testing::process_running(call)) return true;
        cpu_after = *cpu;
        last_seen = std::chrono::steady_clock::now();
        return false;
      },
      std::chrono::seconds(20)))
      << "the call is still giving back";
  EXPECT_TRUE(served.wait_for_call_end(call).has_value()) << served.log();
  // A wait that spun once its deadline had passed would use all the time it took.
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(last_seen - sent);
  EXPECT_LE((cpu_after - *cpu_before).count(), wall.count() / 2 + 10)
      << "CPU " << (cpu_after - *cpu_before).count() << " ms over " << wall.count() << " ms";
}

}  // namespace
}  // namespace bbs
