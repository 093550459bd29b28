// The pending output over a real pipe whose reading end is the viewer's, on the fake clock: when
// it writes, how long it waits for a viewer that takes nothing, and what it holds for one that
// always lags.
#include "host/pending_output.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/loopback.h"
#include "support/process_probe.h"

namespace bbs {
namespace {

using namespace std::chrono_literals;

// A pipe of one page: the output's end and the viewer's.
struct Viewer {
  int ends[2] = {-1, -1};  // the viewer's, the output's
  Viewer() {
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
  }
  ~Viewer() {
    close(ends[0]);
    close(ends[1]);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  int output_fd() const { return ends[1]; }
  // Fills the pipe to the brim, leaving the output's description as blocking as it found it.
  void fill() const {
    const int flags = fcntl(ends[1], F_GETFL);
    fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    const std::string page(4096, 'f');
    while (write(ends[1], page.data(), page.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, flags);
  }
  // Takes up to `most` bytes of what the pipe holds.
  std::string take(std::size_t most = 1 << 20) const {
    std::string taken(most, '\0');
    const ssize_t n = read(ends[0], taken.data(), most);
    taken.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return taken;
  }
  void take_all() const {
    while (!take().empty()) {
    }
  }
};

// A loopback TCP connection: the output's end and a caller's, which reads only when told to.
struct Connection {
  int output = -1;
  int caller = -1;
  Connection() {
    std::tie(output, caller) = testing::loopback_connection(4096);
    fcntl(output, F_SETFL, O_NONBLOCK);
    fcntl(caller, F_SETFL, O_NONBLOCK);
  }
  ~Connection() {
    close(output);
    close(caller);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Fills the caller's buffer and the output's to the brim.
  void fill() const {
    const std::string page(4096, 'f');
    while (send(output, page.data(), page.size(), MSG_DONTWAIT) > 0) {
    }
  }
  // Reads until the output's end has nothing left untaken (a second at most).
  void take_everything() const {
    char taken[65536];
    for (int tries = 0; tries < 1000; ++tries) {
      while (recv(caller, taken, sizeof taken, 0) > 0) {
      }
      int untaken = 0;
      if (ioctl(output, SIOCOUTQ, &untaken) == 0 && untaken == 0) return;
      std::this_thread::sleep_for(1ms);
    }
  }
};

// What waits in a socket's buffers counts as a queue too. Past kFarEndBacklogBytes untaken the
// far end is backed up (a pipe never is); the wait reads the backlog and returns once a caller
// who reads has taken it, and a caller who takes nothing is gone after three stall limits.
TEST(PendingOutput, ASocketsUntakenBytesHoldUpdatesUntilTakenOrThreeStallLimits) {
  {
    Viewer viewer;
    viewer.fill();
    PendingOutput output;
    output.port = open_output_port(viewer.output_fd());
    EXPECT_FALSE(far_end_backed_up(output, Nanoseconds(0))) << "a pipe";
  }
  struct Case {
    const char* caller;
    bool reads;
    Nanoseconds returns_at;
  };
  const Case cases[] = {{"reads at 10 ms", true, kBacklogReadInterval},
                        {"takes nothing", false, kBacklogStallFactor * 10s}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    Connection connection;
    testing::FakeClock fake;
    PendingOutput output;
    output.port = open_output_port(connection.output);
    output.stall_limit = 10s;
    EXPECT_FALSE(far_end_backed_up(output, fake.now())) << "nothing written yet";
    connection.fill();
    ASSERT_TRUE(far_end_backed_up(output, fake.now()));
    if (c.reads) fake.at(10ms, [&] { connection.take_everything(); });
    wait_with_output(output, fake.clock(), WaitFor{});
    EXPECT_EQ(fake.now(), c.returns_at);
    EXPECT_EQ(output.gone, !c.reads);
    EXPECT_EQ(output.stalled, !c.reads);
    EXPECT_EQ(far_end_backed_up(output, fake.now()), false);
  }
}

// A port of the output's own (non-blocking) is written at once. A description shared with others
// that may block (the fallback where no description of its own can be opened) is written only
// once the wait has found room, by an update and by the give-back alike: on a full pipe it is
// never written into, where the write would block the program outside the one wait, deaf to
// signals, keys and the stall limit.
TEST(PendingOutput, ASharedDescriptionIsWrittenOnlyOnceTheWaitFindsRoom) {
  struct Case {
    const char* port;
    bool shared;
    const char* how;
    bool (*send)(PendingOutput& output, const WaitClock& clock);  // true once all is sent
  };
  const auto update = [](PendingOutput& output, const WaitClock& clock) {
    return send_pending(output, clock, [&] { return wait_with_output(output, clock, {}); }) ==
           SendResult::done;
  };
  const auto give_back = [](PendingOutput& output, const WaitClock& clock) {
    return drain_within(output, clock, kGiveBackBound);
  };
  const Case cases[] = {
      {"its own, non-blocking", false, "an update", update},
      {"its own, non-blocking", false, "the give-back", give_back},
      {"shared, blocking", true, "an update", update},
      {"shared, blocking", true, "the give-back", give_back},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + ", " + c.how);
    Viewer viewer;
    testing::FakeClock fake;
    PendingOutput output;
    output.port.fd = viewer.output_fd();
    output.port.wait_first = c.shared;
    if (c.shared) {
      viewer.fill();
    } else {
      fcntl(viewer.output_fd(), F_SETFL, O_NONBLOCK);
    }
    fake.at(10ms, [&] { viewer.take_all(); });  // the viewer reads a little later
    // Should the program block in a write on the full pipe, the viewer reads, so that the test
    // goes on to fail rather than hang.
    std::atomic<bool> sent{false};
    std::atomic<bool> blocked_in_write{false};
    const pid_t sender = static_cast<pid_t>(syscall(SYS_gettid));
    std::thread watchdog([&] {
      while (!sent) {
        if (testing::system_call_blocked_in(sender).number == SYS_write) {
          blocked_in_write = true;
          viewer.take_all();
        }
        std::this_thread::yield();
      }
    });
    queue_output(output, "the update", fake.now());
    const bool all_sent = c.send(output, fake.clock());
    sent = true;
    watchdog.join();
    EXPECT_TRUE(all_sent);
    EXPECT_FALSE(blocked_in_write);
    EXPECT_EQ(fake.now(), c.shared ? Nanoseconds(10ms) : Nanoseconds(0));
    EXPECT_EQ(viewer.take(), "the update");
  }
}

// A viewer that takes nothing is gone after the stall limit, even in a wait that would last far
// longer (a key wait of the idle limit's length, or one with no limit at all).
TEST(PendingOutput, AViewerThatTakesNothingIsGoneAfterTheStallLimitWhateverTheWait) {
  const std::optional<Nanoseconds> waits[] = {Nanoseconds(300s), std::nullopt};
  for (const std::optional<Nanoseconds>& deadline : waits) {
    SCOPED_TRACE(deadline ? "a wait of 300 s" : "a wait with no limit");
    Viewer viewer;
    viewer.fill();
    fcntl(viewer.output_fd(), F_SETFL, O_NONBLOCK);
    testing::FakeClock fake;
    const WaitClock clock = fake.clock();
    PendingOutput output;
    output.port.fd = viewer.output_fd();
    output.stall_limit = 10s;
    queue_output(output, "an update the viewer never takes", fake.now());
    const WokenBy woken = wait_with_output(output, clock, WaitFor{.deadline = deadline});
    EXPECT_TRUE(woken.deadline);
    EXPECT_EQ(fake.now(), Nanoseconds(10s));
    EXPECT_TRUE(output.gone);
    EXPECT_TRUE(output.stalled);
  }
}

// A viewer that always lags (it takes a little at a time and never catches up) keeps bytes
// pending for the whole show: what it has taken is let go, so the queue holds at most about
// twice what is pending however long the trickle lasts, and every byte arrives once, in order.
TEST(PendingOutput, AQueueBehindALaggingViewerStaysBoundedAndInOrder) {
  Viewer viewer;
  fcntl(viewer.output_fd(), F_SETFL, O_NONBLOCK);
  testing::FakeClock fake;
  PendingOutput output;
  output.port.fd = viewer.output_fd();
  std::string queued;
  std::string arrived;
  const auto queue = [&](std::size_t size) {
    // Each byte told by its place in the stream, so a block out of place shows.
    std::string bytes;
    for (std::size_t at = queued.size(); at < queued.size() + size; ++at) {
      bytes += static_cast<char>((at * 2654435761u) >> 24);
    }
    queued += bytes;
    queue_output(output, bytes, fake.now());
    write_pending(output, fake.now());
  };
  queue(8192);  // a page's worth ahead of what the pipe holds
  std::size_t largest = 0;
  for (int round = 0; round < 1000; ++round) {
    arrived += viewer.take(1000);
    queue(1000);
    ASSERT_GT(pending_size(output), 0u) << "the viewer caught up: no lag to test";
    largest = std::max(largest, output.bytes.size());
  }
  EXPECT_LE(largest, 3 * pending_size(output) + 1000) << "the queue grew with the trickle";
  while (output_waiting(output)) {
    arrived += viewer.take();
    write_pending(output, fake.now());
  }
  arrived += viewer.take();
  EXPECT_EQ(arrived, queued);
}

// Paced at a modem's rate, a viewer that takes everything at once still receives the bytes no
// faster than the rate (ten bits a byte; by any moment at most what the rate allows since the
// first byte, and one write's slice of 20 ms), and no slower: the last arrives when the rate
// says.
TEST(PendingOutput, PacedBytesArriveAtTheRateNeitherFasterNorSlower) {
  struct Case {
    long bits_per_second;
    std::size_t bytes;
  };
  const Case cases[] = {{300, 150}, {2400, 1200}, {33600, 8000}, {115200, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits_per_second) + " bps");
    Viewer viewer;
    fcntl(viewer.output_fd(), F_SETFL, O_NONBLOCK);
    fcntl(viewer.output_fd(), F_SETPIPE_SZ, 1 << 20);
    testing::FakeClock fake;
    const WaitClock clock = fake.clock();
    PendingOutput output;
    output.port.fd = viewer.output_fd();
    pace_output(output, c.bits_per_second);
    const long bytes_per_second = c.bits_per_second / 10;
    const std::size_t slice = static_cast<std::size_t>(std::max(1L, bytes_per_second / 50));
    const Nanoseconds start = fake.now();
    queue_output(output, std::string(c.bytes, 'p'), start);
    write_pending(output, start);
    std::size_t arrived = viewer.take().size();
    while (arrived < c.bytes) {
      ASSERT_FALSE(wait_with_output(output, clock, WaitFor{.deadline = fake.now() + 7ms}).signal);
      arrived += viewer.take().size();
      const long long elapsed = (fake.now() - start).count();
      // The bytes the rate allows by now, rounded up, and one slice.
      const auto allowed =
          static_cast<std::size_t>((bytes_per_second * elapsed + 999'999'999) / 1'000'000'000) +
          slice;
      ASSERT_LE(arrived, allowed) << "at " << elapsed << " ns";
    }
    const Nanoseconds due = start + static_cast<long>(c.bytes) * Nanoseconds(1s) / bytes_per_second;
    EXPECT_LE(fake.now(), due + 7ms) << "the rate held the bytes back longer than it says";
  }
}

}  // namespace
}  // namespace bbs
