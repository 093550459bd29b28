#include "presenter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace bbs::bench {
namespace {

constexpr std::chrono::nanoseconds kLateness{std::chrono::milliseconds(20)};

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

void SleepingSchedule::pause(long long steps) {
  const std::chrono::nanoseconds now = monotonic_now();
  if (!started_ || now - end_ > kLateness) end_ = now;
  started_ = true;
  end_ += steps * kStepDuration;
  const long long ns = end_.count();
  const timespec until{static_cast<time_t>(ns / 1'000'000'000LL),
                       static_cast<long>(ns % 1'000'000'000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

RawKeyboard::RawKeyboard() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  saved_ = modes;
  cfmakeraw(&modes);
  modes.c_oflag |= OPOST | ONLCR;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

RawKeyboard::~RawKeyboard() {
  if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &*saved_);
}

bool RawKeyboard::read_line() {
  char c = 0;
  for (;;) {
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
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace bbs::bench
