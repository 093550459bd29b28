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

#include "support/fake_clock.h"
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
    telnet_take_over(host, ends[0], ends[0], 0, std::nullopt);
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
    bool (*waits)(TelnetHost& host, Nanoseconds until);  // false: ended early, to be serviced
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

}  // namespace
}  // namespace bbs
