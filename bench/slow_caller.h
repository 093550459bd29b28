// One call of `bbs-ad --telnet` on a loopback TCP connection, timed by its caller: a caller that
// answers no telnet option (so the show plays in the ansi-bbs family, code page 437), reads
// everything at once or no faster than a modem's rate, presses Enter when the prompt appears and
// a key when the credits do (so their hold ends at once), and shows what came on an emulated BBS
// terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/vterm_screen.h"

namespace bbs::bench {

struct SlowCallOptions {
  std::filesystem::path program;  // absolute: the call runs in `art`
  std::filesystem::path art;
  int baud = 0;  // --baud N; 0: none
  // The caller's own pace: at most this many bits a second, ten bits a byte, counted from the
  // start of the call (0: everything at once), through a receive buffer of `receive_buffer`
  // bytes in segments of `segment_size` (0: the system's).
  int read_bits_per_second = 0;
  int receive_buffer = 0;
  int segment_size = 0;
  std::chrono::seconds timeout{170};
};

// The bytes taken so far, telnet commands included, after one read `at_s` seconds into the call.
struct TimedTotal {
  double at_s = 0;
  long long bytes = 0;
};

struct SlowCall {
  std::string failure;  // empty when the call played to its end and closed
  std::vector<TimedTotal> reads;
  std::string received;  // every byte, telnet commands included
  // Seconds from the start of the call.
  std::optional<double> prompt_s;
  std::optional<double> credits_s;
  std::optional<double> closed_s;
  long long bytes_at_enter = 0;  // taken when the prompt appeared and Enter was sent
  std::unique_ptr<testing::EmulatedTerminal> screen;  // as the call left it
};

// Plays one call to its end (or the timeout, when the show is killed).
SlowCall play_slow_call(const SlowCallOptions& options);

// The show's bytes of a caller's stream: telnet commands and subnegotiations left out, IAC IAC
// taken as 255; a command cut off at the end is left out.
std::string telnet_data(std::string_view received);

// The terminal a caller answering no option shows the show on: 80 x 25, the ansi-bbs family's.
std::unique_ptr<testing::EmulatedTerminal> caller_terminal();

}  // namespace bbs::bench
