// The one wait: the only place the program blocks. It sleeps until the first of an absolute
// deadline, a signal, bytes (or their end) on an input, room on an output, and says which came.
// It knows nothing of what the bytes mean: the input and the output may be a terminal, a pipe or
// a socket.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>

namespace bbs {

using Nanoseconds = std::chrono::nanoseconds;

// The clock the wait runs on, with its one blocking call. The program uses the monotonic clock;
// tests put a fake one in its place.
struct WaitClock {
  std::function<Nanoseconds()> now;
  // Blocks until one of `watched` is ready, a signal interrupts, or the clock reaches `deadline`
  // (none: no limit). Returns as poll does: the number ready, 0 at the deadline, -1 on an error
  // (EINTR for a signal).
  std::function<int(std::span<pollfd> watched, std::optional<Nanoseconds> deadline)> block;
};

// CLOCK_MONOTONIC, and ppoll for the blocking call.
WaitClock monotonic_wait_clock();

struct WaitFor {
  int input_fd = -1;   // watched for bytes to read, unless -1
  int output_fd = -1;  // watched for room to write, unless -1
  // Watched only for a hang-up or a reset, unless -1: an input whose bytes are left unread.
  int hang_up_fd = -1;
  std::optional<Nanoseconds> deadline;  // on the wait clock; none: no limit
};

// What ended a wait; more than one may have come at once.
struct WokenBy {
  bool signal = false;    // a signal has arrived (its handler recorded which)
  bool input = false;     // the input can be read without blocking: bytes, their end or an error
  bool output = false;    // the output has room, or has failed (the write will tell)
  bool hung_up = false;   // the far end of `hang_up_fd` has closed or reset the connection
  bool deadline = false;  // the clock has reached the deadline
};

// Sleeps until something in `request` happens or a signal arrives. A signal that arrived after
// the last wait ended, even just before this one began, ends it at once. With the deadline
// already passed it does not sleep: it only says what is ready now. Should the blocking call
// itself fail, the input and output are said to be ready (their read and write will tell why),
// never the deadline before it has come.
WokenBy wait_for_events(const WaitClock& clock, const WaitFor& request);

}  // namespace bbs
