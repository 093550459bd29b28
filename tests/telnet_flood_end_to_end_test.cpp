// Callers who flood the call with what the telnet protocol lets them send, as a hostile caller
// would: requests that need an answer (an option the show does not know, offered or asked for;
// an option asked off and on again) and, as the control, commands that need none. Each reads
// nothing, or a trickle. The call's memory stays bounded whatever comes; it ends by the stall
// limit or plays on; and a caller served beside it gets the whole show.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/process_probe.h"
#include "support/served_show.h"
#include "support/show_directory.h"
#include "support/telnet_caller.h"

namespace bbs {
namespace {

using Clock = std::chrono::steady_clock;
using namespace testing::telnet_bytes;
using testing::EmulatedTerminal;

// The most a flooded call may hold resident beyond the ordinary call served beside it: the
// flood's bounded queue and nothing more (the calls here hold 0.3 MiB more at most; were the
// queue's bound 16 times larger they would hold 1.9 MiB and more beyond it).
constexpr long kPeakOverOrdinaryKib = 1024;
// Under the sanitizers every process holds their shadow memory and quarantine besides (0.6 MiB
// more at most here; 3.4 MiB and more with a bound 16 times larger).
constexpr long kPeakOverOrdinaryUnderSanitizersKib = 1536;
// Past this the flood is stopped: the bound is long broken, and the machine is shared.
constexpr long kGiveUpKib = 512 * 1024;
// How long a caller who reads a trickle floods: past the stall limit, to see the call play on.
constexpr std::chrono::seconds kTrickleFlood{13};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizers = true;
#else
constexpr bool kUnderSanitizers = false;
#endif
#else
constexpr bool kUnderSanitizers = false;
#endif

struct Flood {
  std::string unit;  // sent again and again
  bool reads_trickle;
  const char* name;
  friend void PrintTo(const Flood& c, std::ostream* os) { *os << c.name; }
};

class CallFloodedBy : public ::testing::TestWithParam<Flood> {};

bool shows_credits(const EmulatedTerminal& screen) {
  return screen.text_at(1, 1, 30) == "Ghost Meadow BBS advertisement";
}

bool shows_prompt(const EmulatedTerminal& screen) {
  return screen.text_at(19, 35, 13) == "Press [Enter]";
}

TEST_P(CallFloodedBy, HoldsLittleMemoryAndTheCallBesideItGetsTheWholeShow) {
  const Flood& flood = GetParam();
  testing::ShowDirectory show;
  testing::ServedShow served(show.path());
  const int flooder = served.connect_caller(4096);
  ASSERT_GE(flooder, 0);
  fcntl(flooder, F_SETFL, fcntl(flooder, F_GETFL) | O_NONBLOCK);
  const std::vector<pid_t> first = served.wait_for_calls(1);
  ASSERT_EQ(first.size(), 1u);
  const pid_t flooded = first[0];
  testing::TelnetCaller ordinary(served, testing::CallerOptions{});
  const std::vector<pid_t> both = served.wait_for_calls(2);
  ASSERT_EQ(both.size(), 2u);
  const pid_t beside = both[1];

  std::string burst;
  while (burst.size() < 16 * 1024) burst += flood.unit;
  long peak = 0;
  long peak_beside = 0;
  bool flooded_ended = false;
  bool answered = false;
  const auto start = Clock::now();
  auto trickle_read = start;
  // Flood until the call ends (a caller who reads nothing) or the trickle's time is up.
  while (!flooded_ended && Clock::now() - start < testing::kGenerousTimeout) {
    if (flood.reads_trickle && Clock::now() - start >= kTrickleFlood) break;
    // As fast as the connection takes it.
    for (int sent = 0; sent < 64; ++sent) {
      if (send(flooder, burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL) <= 0) break;
    }
    if (flood.reads_trickle && Clock::now() >= trickle_read) {
      char taken[4096];
      recv(flooder, taken, sizeof taken, MSG_DONTWAIT);
      trickle_read += std::chrono::milliseconds(50);
    }
    ordinary.pump(std::chrono::milliseconds(10));
    if (!answered && shows_prompt(ordinary.screen())) {
      ordinary.type("\r");
      answered = true;
    }
    peak = std::max(peak, testing::peak_resident_kib(flooded));
    peak_beside = std::max(peak_beside, testing::peak_resident_kib(beside));
    flooded_ended = !testing::process_running(flooded);
    if (peak > kGiveUpKib) break;
  }
  std::cout << flood.name << ": peak " << peak << " KiB (the call beside it " << peak_beside
            << " KiB)\n";

  if (flood.reads_trickle) {
    EXPECT_TRUE(testing::process_running(flooded)) << "the call plays on\n" << served.log();
  } else {
    const std::optional<int> status = served.wait_for_call_end(flooded);
    ASSERT_TRUE(status.has_value()) << "the call is still running\n" << served.log();
    EXPECT_EQ(*status, 1) << "ended by the stall limit\n" << served.log();
  }
  EXPECT_LE(peak, peak_beside + (kUnderSanitizers ? kPeakOverOrdinaryUnderSanitizersKib
                                                  : kPeakOverOrdinaryKib));
  close(flooder);

  if (!answered) {
    ASSERT_TRUE(ordinary.wait_for(shows_prompt)) << ordinary.screen().text();
    ordinary.type("\r");
  }
  ASSERT_TRUE(ordinary.wait_for(shows_credits)) << ordinary.screen().text();
  const std::optional<int> status = served.wait_for_call_end(beside);
  ASSERT_TRUE(status.has_value()) << served.log();
  EXPECT_EQ(*status, 0) << served.log();
}

const std::string kWill200 = {IAC, WILL, '\xc8'};
const std::string kDo200 = {IAC, DO, '\xc8'};
const std::string kToggles = {IAC, DONT, ECHO_, IAC, DO, ECHO_};
const std::string kNop = {IAC, NOP};

INSTANTIATE_TEST_SUITE_P(Floods, CallFloodedBy,
                         ::testing::Values(Flood{kWill200, false, "will_200_reading_nothing"},
                                           Flood{kWill200, true, "will_200_reading_a_trickle"},
                                           Flood{kDo200, false, "do_200_reading_nothing"},
                                           Flood{kDo200, true, "do_200_reading_a_trickle"},
                                           Flood{kToggles, false, "dont_do_1_reading_nothing"},
                                           Flood{kToggles, true, "dont_do_1_reading_a_trickle"},
                                           Flood{kNop, false, "nop_reading_nothing"},
                                           Flood{kNop, true, "nop_reading_a_trickle"}),
                         [](const ::testing::TestParamInfo<Flood>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace bbs
