// What the benchmark's own presenters share: the show read from the working directory, the
// schedule they keep, the keyboard read at the prompt.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>

#include "show_script.h"

namespace bbs::bench {

// The show over ./plax.bin, or nothing (after a message on standard error).
std::optional<ShowScript> load_show();

std::chrono::nanoseconds monotonic_now();

// Sleeps through pauses on absolute deadlines chained from one pause to the next, as the
// program does: time spent drawing between pauses does not add up. A schedule more than 20 ms
// behind (after the prompt) starts again from now.
//
// Watching the keys, a pause sleeps as the program's does: in one ppoll on standard input and on
// a pipe of its own (where the program's signal handlers write), to the deadline, reading what is
// typed as it arrives; the line the prompt reads may then have been typed already.
class SleepingSchedule {
 public:
  explicit SleepingSchedule(bool watch_keys = false);
  ~SleepingSchedule();
  SleepingSchedule(const SleepingSchedule&) = delete;
  SleepingSchedule& operator=(const SleepingSchedule&) = delete;
  void pause(long long steps);
  // Takes one Enter typed during the pauses, if there was one.
  bool take_enter();

 private:
  // False when the wait or the read failed before the deadline.
  bool sleep_watching_keys(std::chrono::nanoseconds until);

  bool started_ = false;
  std::chrono::nanoseconds end_{0};
  bool watch_keys_ = false;
  int pipe_[2] = {-1, -1};
  int enters_typed_ = 0;
};

// Standard input in raw mode for the length of the show.
class RawKeyboard {
 public:
  RawKeyboard();
  ~RawKeyboard();
  RawKeyboard(const RawKeyboard&) = delete;
  RawKeyboard& operator=(const RawKeyboard&) = delete;
  // Reads keys up to Enter. False when standard input has ended.
  bool read_line();

 private:
  std::optional<termios> saved_;
};

// Writes all of `bytes` to standard output.
void write_all(std::string_view bytes);

}  // namespace bbs::bench
