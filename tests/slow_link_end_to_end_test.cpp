// The show over a slow link: paced by --baud over telnet and locally, and, without it, to a
// caller who reads at a modem's rate through a small receive buffer. The show never waits for
// the link: the caller gets the page as it is now, not every frame queued behind the last.
#include <chrono>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/served_show.h"
#include "support/shipped_screens.h"
#include "support/show_directory.h"
#include "support/show_ending.h"
#include "support/telnet_caller.h"

namespace bbs {
namespace {

using testing::CallerOptions;
using testing::EmulatedTerminal;
using testing::ServedShow;
using testing::shows_credits;
using testing::TelnetCaller;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPromptText = "Press [Enter]";
constexpr int kPromptRow = 19;
constexpr int kPromptColumn = 35;

// At 2400 bps the first page alone takes about a minute.
constexpr std::chrono::seconds kSlowLinkTimeout{170};

bool shows_prompt(const EmulatedTerminal& screen) {
  return screen.text_at(kPromptRow, kPromptColumn, static_cast<int>(kPromptText.size())) ==
         kPromptText;
}

// The most bytes a link at `bits_per_second` can have carried since `start`: every byte the
// program sends is sent after it, so a slow machine only lowers what has arrived. One write's
// slice (20 ms of the rate) and a byte of rounding over.
struct RateBound {
  Clock::time_point start = Clock::now();
  long bits_per_second;
  std::size_t worst_excess = 0;  // 0: never over

  void check(std::size_t arrived) {
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    const long bytes_per_second = bits_per_second / 10;
    const auto allowed = static_cast<std::size_t>(bytes_per_second * since.count() / 1'000'000 +
                                                  bytes_per_second / 50 + 1);
    if (arrived > allowed) worst_excess = std::max(worst_excess, arrived - allowed);
  }
};

// The first difference between two screens, cell for cell, or "".
std::string difference(const EmulatedTerminal& a, const EmulatedTerminal& b) {
  for (int row = 1; row <= a.rows(); ++row) {
    for (int column = 1; column <= a.columns(); ++column) {
      if (!(a.cell(row, column) == b.cell(row, column))) {
        return "row " + std::to_string(row) + " column " + std::to_string(column);
      }
    }
  }
  return "";
}

// Plays a fast caller's show to its end: Enter typed ahead answers the prompt, a key ends the
// credits' hold.
void finish_fast_call(TelnetCaller& fast) {
  ASSERT_TRUE(fast.wait_for(shows_credits)) << fast.screen().text();
  fast.type(" ");
  ASSERT_TRUE(fast.wait_until_closed());
}

// --baud 2400 over telnet, the caller reading everything at once: the first page paints in at
// the rate, the prompt comes once it has, the marquee's frames the link had no time for are left
// out (fewer bytes than a fast caller's show), and the final screen is a fast caller's, cell for
// cell.
TEST(SlowLinkEndToEnd, Baud2400OverTelnetIsPacedAndEndsOnTheFastCallersScreen) {
  testing::ShowDirectory show;
  ServedShow fast_served(show.path());
  ServedShow paced_served(show.path(), {"--baud", "2400"});
  RateBound bound{.bits_per_second = 2400};
  TelnetCaller paced(paced_served, CallerOptions{});
  TelnetCaller fast(fast_served, CallerOptions{});
  fast.type("\r");
  ASSERT_TRUE(paced.wait_for(
      [&](const EmulatedTerminal& screen) {
        bound.check(paced.received().size());
        fast.pump(std::chrono::milliseconds(0));
        return shows_prompt(screen);
      },
      kSlowLinkTimeout))
      << paced.screen().text();
  std::cout
      << "prompt after "
      << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - bound.start).count()
      << " ms, " << paced.received().size() << " bytes\n";
  finish_fast_call(fast);
  paced.type("\r");
  ASSERT_TRUE(paced.wait_for([&](const EmulatedTerminal& screen) {
    bound.check(paced.received().size());
    return shows_credits(screen);
  })) << paced.screen().text();
  paced.type(" ");
  ASSERT_TRUE(paced.wait_until_closed());
  EXPECT_EQ(bound.worst_excess, 0u) << "bytes came faster than 2400 bps";
  EXPECT_EQ(difference(paced.screen(), fast.screen()), "");
  EXPECT_LT(paced.received().size(), fast.received().size())
      << "every frame was sent: the marquee played in slow motion";
}

// --baud 2400 in the terminal the program starts in: the same pacing, the prompt, the credits.
TEST(SlowLinkEndToEnd, Baud2400LocallyIsPacedToTheCredits) {
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.arguments = {"--baud", "2400"};
  RateBound bound{.bits_per_second = 2400};
  testing::PtySession session(options);
  ASSERT_TRUE(session.wait_for(
      [&](const EmulatedTerminal& screen) {
        bound.check(session.output().size());
        return shows_prompt(screen);
      },
      kSlowLinkTimeout))
      << session.screen().text();
  session.type("\r");
  testing::expect_credits_and_normal_end(session);
  EXPECT_EQ(bound.worst_excess, 0u) << "bytes came faster than 2400 bps";
}

// A caller behind a relay that reads at 2400 bps through a 4 KiB receive buffer (in segments of
// 536 bytes, as over a modem's path), with no --baud: while it takes bytes, however slowly, it is
// no stalled caller; the show goes on without waiting for it, no update queued behind another in
// the program or in the connection's buffers, and it sees the prompt and ends on the fast
// caller's screen.
TEST(SlowLinkEndToEnd, ACallerReadingAt2400IsNoStalledOneAndGetsTheWholeShow) {
  testing::ShowDirectory show;
  ServedShow served(show.path());
  TelnetCaller relay(
      served,
      CallerOptions{.receive_buffer = 4096, .read_bits_per_second = 2400, .segment_size = 536});
  TelnetCaller fast(served, CallerOptions{});
  const Clock::time_point start = Clock::now();
  fast.type("\r");
  ASSERT_TRUE(relay.wait_for(
      [&](const EmulatedTerminal& screen) {
        fast.pump(std::chrono::milliseconds(0));
        return shows_prompt(screen);
      },
      kSlowLinkTimeout))
      << relay.screen().text() << served.log();
  std::cout << "prompt after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
            << " ms, " << relay.received().size() << " bytes\n";
  finish_fast_call(fast);
  relay.type("\r");
  ASSERT_TRUE(relay.wait_for(shows_credits)) << relay.screen().text();
  relay.type(" ");
  ASSERT_TRUE(relay.wait_until_closed());
  EXPECT_EQ(difference(relay.screen(), fast.screen()), "");
  std::cout << "relay took " << relay.received().size() << " bytes, the fast caller "
            << fast.received().size() << "\n";
  // What waited in the connection's buffers was no queue of frames either: merged updates cost
  // the slow caller fewer bytes than every frame cost the fast one.
  EXPECT_LT(relay.received().size(), fast.received().size())
      << "every frame was queued behind the last";
}

}  // namespace
}  // namespace bbs
