/*
 * Loads the show and gives the presenters their clock, pauses, key reading and output. Pauses form
 * a chain of deadlines on the monotonic clock, kept either by a plain sleep or by a wait that also
 * reads standard input. Bytes read during a watched pause are gone from the input, so Enters among
 * them are counted for take_enter() and read_line() will not see them.
 */
#include "presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace bbs::bench {
namespace {

constexpr std::chrono::nanoseconds kLateness{std::chrono::milliseconds(20)};

// The deadline is absolute, so a sleep cut short by a signal is simply asked for again without
// growing longer. clock_nanosleep returns its error number and does not set errno.
void sleep_until(std::chrono::nanoseconds until) {
  const long long ns = until.count();
  const timespec deadline{static_cast<time_t>(ns / 1'000'000'000LL),
                          static_cast<long>(ns % 1'000'000'000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace

std::optional<ShowScript> load_show() {
  const std::optional<VideoBuffer> picture = read_picture(kPictureFile);
  if (!picture) {
    std::fprintf(stderr, "cannot read %s\n", std::string(kPictureFile).c_str());
    return std::nullopt;
  }
  return build_show_script(*picture);
}

std::chrono::nanoseconds monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::nanoseconds(static_cast<long long>(now.tv_sec) * 1'000'000'000LL +
                                  now.tv_nsec);
}

SleepingSchedule::SleepingSchedule(bool watch_keys) : watch_keys_(watch_keys) {
  // Without a pipe the schedule falls back to plain sleeps.
  if (watch_keys_ && pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) watch_keys_ = false;
}

SleepingSchedule::~SleepingSchedule() {
  for (const int fd : pipe_) {
    if (fd >= 0) close(fd);
  }
}

bool SleepingSchedule::take_enter() {
  if (enters_typed_ == 0) return false;
  --enters_typed_;
  return true;
}

bool SleepingSchedule::sleep_watching_keys(std::chrono::nanoseconds until) {
  for (;;) {
    // ppoll takes a time span, not a deadline, so what is left is worked out afresh after every
    // wake-up.
    const long long left = (until - monotonic_now()).count();
    if (left <= 0) return true;
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000LL),
                           static_cast<long>(left % 1'000'000'000LL)};
    pollfd watched[2] = {{pipe_[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int ready = ppoll(watched, 2, &timeout, nullptr);
    // Watching stays on here, so the next pause tries again; ended input below turns it off for
    // good.
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0 || (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char typed[1024];
    const ssize_t n = read(STDIN_FILENO, typed, sizeof typed);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      watch_keys_ = false;  // input ended: the pauses from here on are plain sleeps
      return false;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (typed[i] == '\r' || typed[i] == '\n') ++enters_typed_;
    }
  }
}

void SleepingSchedule::pause(long long steps) {
  const std::chrono::nanoseconds now = monotonic_now();
  // If the last pause ended at 100 ms and drawing took 5 ms, a 50 ms pause ends at 150 ms, not
  // 155. Begun at 130 ms it is 30 ms late, so it ends at 180.
  if (!started_ || now - end_ > kLateness) end_ = now;
  started_ = true;
  end_ += steps * kStepDuration;
  // A wait that fails sleeps out the rest of its pause.
  if (!watch_keys_ || !sleep_watching_keys(end_)) sleep_until(end_);
}

RawKeyboard::RawKeyboard() {
  termios modes{};
  // Fails when input is not a terminal; saved_ then stays empty and the destructor restores
  // nothing.
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  saved_ = modes;
  cfmakeraw(&modes);
  // cfmakeraw turns output processing off; this brings back the carriage return before each line
  // feed.
  modes.c_oflag |= OPOST | ONLCR;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

RawKeyboard::~RawKeyboard() {
  if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &*saved_);
}

bool RawKeyboard::read_line() {
  char c = 0;
  for (;;) {
    // One byte at a time, so whatever was typed after Enter stays unread.
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\r' || c == '\n') return true;
  }
}

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Any other error drops the rest, and the caller is not told.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace bbs::bench
