// The telnet host over a socket pair whose far end is the caller's, on the fake clock: what ends
// its waits, and when.
#include "telnet/telnet_host.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "render/screen_output.h"
#include "support/fake_clock.h"
#include "support/keystroke_names.h"
#include "support/signal_handlers.h"
#include "support/telnet_caller.h"

namespace bbs {
namespace {

using namespace std::chrono_literals;
using namespace testing::telnet_bytes;

// A call taken over with the caller answering nothing: the offers are left unread, the call
// goes on at 80 x 25 once the wait for answers has run out.
struct SocketCall {
  testing::InstalledSignalHandlers handlers;
  testing::FakeClock fake;
  int ends[2] = {-1, -1};  // the host's, the caller's
  TelnetHost host;

  SocketCall() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      throw std::runtime_error("socketpair failed");
    }
    host.core.clock = fake.clock();
    telnet_take_over(host, ends[0], ends[0], 0);
  }
  ~SocketCall() {
    close(ends[0]);
    close(ends[1]);
  }
  SocketCall(const SocketCall&) = delete;
  SocketCall& operator=(const SocketCall&) = delete;

  // The caller sends `bytes` at `moment`, inside whatever wait the host is in then.
  void caller_sends_at(Nanoseconds moment, std::string bytes) {
    fake.at(moment, [this, bytes] {
      ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    });
  }
};

// A new window size ends a pause or a key wait the moment it comes, for the host to redraw at
// it, rather than when the pause would have ended.
TEST(TelnetHostWait, ANewWindowSizeEndsTheWaitItComesIn) {
  struct Case {
    const char* wait;
    bool (*waits)(TelnetHost& host,
                  Nanoseconds until);  // false: ended early, its events to be handled
  };
  const Case cases[] = {
      {"a pause", [](TelnetHost& host, Nanoseconds until) { return host.sleep_until(until); }},
      {"a key wait",
       [](TelnetHost& host, Nanoseconds until) {
         Keystroke key;
         const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - host.now());
         return host.read_key(static_cast<int>(left.count()), key) != KeyRead::interrupted;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    SocketCall call;
    const Nanoseconds began = call.fake.now();
    call.caller_sends_at(began + 100ms, std::string{IAC, WILL, NAWS} + window_size(100, 30));
    EXPECT_FALSE(c.waits(call.host, began + 10s));
    EXPECT_EQ(call.fake.now(), began + 100ms);
    const HostEvent event = call.host.handle_events(1, 1);
    EXPECT_EQ(event.kind, HostEvent::Kind::redraw);
    EXPECT_EQ(call.host.core.shown.rows, 30);
    EXPECT_EQ(call.host.core.shown.columns, 100);
  }
}

// Commands that need nothing are not keys: a key wait goes on through them and its idle limit
// runs on, ending it at the same moment as if nothing had come.
TEST(TelnetHostWait, CommandsAloneNeitherEndAKeyWaitNorRestartItsIdleLimit) {
  SocketCall call;
  call.host.core.idle.seconds = 2;
  const Nanoseconds began = call.fake.now();
  for (const auto moment : {500ms, 1000ms, 1500ms, 1900ms}) {
    call.caller_sends_at(began + moment, std::string{IAC, NOP, IAC, NOP});
  }
  Keystroke key;
  EXPECT_EQ(call.host.read_key(-1, key), KeyRead::interrupted);
  EXPECT_TRUE(call.host.core.idle.expired);
  EXPECT_EQ(call.fake.now(), began + 2s);
}

// After a read of nothing but commands the connection rests before it is read again, so a flood
// of them is taken in a buffer at a time: a key right behind them is read when the rest ends.
// After a key, the connection is read at once.
TEST(TelnetHostWait, AfterCommandsAloneTheConnectionRestsBeforeItIsReadAgain) {
  SocketCall call;
  const Nanoseconds began = call.fake.now();
  call.caller_sends_at(began + 500ms, std::string{IAC, NOP});
  call.caller_sends_at(began + 510ms, "x");
  call.caller_sends_at(began + 700ms, "y");
  call.caller_sends_at(began + 710ms, "z");
  Keystroke key;
  ASSERT_EQ(call.host.read_key(-1, key), KeyRead::key);
  EXPECT_EQ(testing::key_name(key), "x");
  EXPECT_EQ(call.fake.now(), began + 500ms + kCommandsOnlyRest);
  ASSERT_EQ(call.host.read_key(-1, key), KeyRead::key);
  EXPECT_EQ(testing::key_name(key), "y");
  EXPECT_EQ(call.fake.now(), began + 700ms);
  ASSERT_EQ(call.host.read_key(-1, key), KeyRead::key);
  EXPECT_EQ(testing::key_name(key), "z");
  EXPECT_EQ(call.fake.now(), began + 710ms);
}

// A page of picture on every row, and a marquee on row 19 shifted by `frame`.
void draw_frame(VideoBuffer& page, int frame) {
  constexpr std::string_view kMessage = "Call the board tonight at any speed, 300 to 33600 bps! ";
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t place = static_cast<std::size_t>(column + frame) % kMessage.size();
      page.at(row, column) = row == 19
                                 ? Cell{static_cast<std::uint8_t>(kMessage[place]), 0x1F}
                                 : Cell{static_cast<std::uint8_t>('A' + (row * 7 + column) % 26),
                                        static_cast<std::uint8_t>(1 + (row + column) % 15)};
    }
  }
}

// A caller who takes nothing while the show moves on gets, once it reads again, one update from
// what it was sent to the page as it is then: not every frame queued behind the one it had not
// taken. The show's own pauses are never held up by the link meanwhile.
TEST(TelnetHostUpdates, ACallerThatLagsGetsOneMergedUpdateNotAQueue) {
  SocketCall call;
  testing::TelnetCaller caller(dup(call.ends[1]),
                               testing::CallerOptions{.answers = testing::CallerAnswers::nothing});
  VideoBuffer page{};
  PageChanges changes;
  ScreenRequest request{.page = &page, .changes = nullptr};
  draw_frame(page, 0);
  ASSERT_EQ(call.host.show(request), SendResult::done);

  // What every frame's update would cost, each against the one before.
  TerminalShown alone;
  std::string frame_bytes;
  render_update(alone, request, call.host.core.profile, frame_bytes);
  const std::size_t first_page = frame_bytes.size();
  std::size_t every_frame = 0;
  constexpr int kFrames = 350;  // 8.75 s: within the stall limit
  Nanoseconds moment = call.fake.now();
  for (int frame = 1; frame <= kFrames; ++frame) {
    draw_frame(page, frame);
    changes = PageChanges{};
    mark_changed(changes, 19, 1, kColumns);
    request.changes = &changes;
    frame_bytes.clear();
    render_update(alone, request, call.host.core.profile, frame_bytes);
    every_frame += frame_bytes.size();
    ASSERT_EQ(call.host.show(request), SendResult::done) << "frame " << frame;
    moment += 25ms;
    ASSERT_TRUE(call.host.sleep_until(moment)) << "frame " << frame;
    EXPECT_EQ(call.fake.now(), moment) << "the show waited for the link";
  }
  ASSERT_GT(every_frame, 2u * 8192u) << "the frames must be more than the connection holds";

  // The caller reads again: it is sent what it lacks, once.
  for (int quiet = 0; quiet < 3;) {
    const std::size_t before = caller.received().size();
    caller.pump(0ms);
    moment += 50ms;
    call.host.sleep_until(moment);
    quiet = caller.received().size() == before ? quiet + 1 : 0;
  }
  EXPECT_EQ(caller.screen().difference_from(page), "");
  // The first page and a few merged updates, where a queue would have carried every frame.
  EXPECT_LT(caller.received().size(), first_page + every_frame / 4)
      << "the first page is " << first_page << " bytes, every frame's update " << every_frame;
}

}  // namespace
}  // namespace bbs
