#include "host/event_wait.h"

#include <cerrno>
#include <ctime>

#include "host/signals.h"

namespace bbs {
namespace {

Nanoseconds monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds(static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
}

int block_until(std::span<pollfd> watched, std::optional<Nanoseconds> deadline) {
  if (!deadline) return poll(watched.data(), watched.size(), -1);
  long long left = (*deadline - monotonic_now()).count();
  if (left < 0) left = 0;
  const timespec timeout{static_cast<time_t>(left / 1'000'000'000LL),
                         static_cast<long>(left % 1'000'000'000LL)};
  return ppoll(watched.data(), watched.size(), &timeout, nullptr);
}

constexpr short kInputReady = POLLIN | POLLHUP | POLLERR | POLLNVAL;
constexpr short kOutputReady = POLLOUT | POLLHUP | POLLERR | POLLNVAL;
constexpr short kHungUp = POLLRDHUP | POLLHUP | POLLERR | POLLNVAL;

}  // namespace

WaitClock monotonic_wait_clock() {
  return WaitClock{monotonic_now, block_until};
}

WokenBy wait_for_events(const WaitClock& clock, const WaitFor& request) {
  const int signal_fd = signal_arrival_fd();
  for (;;) {
    // With the deadline passed, the wait only looks at what is ready now.
    const bool passed = request.deadline && clock.now() >= *request.deadline;
    pollfd watched[4];
    std::size_t count = 0;
    auto watch = [&](int fd, short events) {
      if (fd < 0) return static_cast<pollfd*>(nullptr);
      watched[count] = pollfd{fd, events, 0};
      return &watched[count++];
    };
    const pollfd* signal_slot = watch(signal_fd, POLLIN);
    const pollfd* input_slot = watch(request.input_fd, POLLIN);
    const pollfd* output_slot = watch(request.output_fd, POLLOUT);
    const pollfd* hang_up_slot = watch(request.hang_up_fd, POLLRDHUP);

    const int ready = passed ? poll(watched, count, 0)
                             : clock.block(std::span<pollfd>(watched, count), request.deadline);
    WokenBy woken;
    if (ready < 0) {
      if (errno == EINTR) {
        woken.signal = true;  // a handler ran; its byte in the pipe is taken below
      } else {
        // The call itself failed: let the caller try its read and write, which will say why.
        // The deadline has come only if the clock says so; else the wait goes on.
        woken.input = request.input_fd >= 0;
        woken.output = request.output_fd >= 0;
        woken.deadline = request.deadline && clock.now() >= *request.deadline;
        if (woken.input || woken.output || woken.deadline) return woken;
        continue;
      }
    }
    if (woken.signal || (signal_slot != nullptr && (signal_slot->revents & POLLIN) != 0)) {
      clear_signal_arrivals();
      woken.signal = true;
    }
    woken.input = input_slot != nullptr && (input_slot->revents & kInputReady) != 0;
    woken.output = output_slot != nullptr && (output_slot->revents & kOutputReady) != 0;
    woken.hung_up = hang_up_slot != nullptr && (hang_up_slot->revents & kHungUp) != 0;
    woken.deadline = passed || (request.deadline && clock.now() >= *request.deadline);
    if (woken.signal || woken.input || woken.output || woken.hung_up || woken.deadline) {
      return woken;
    }
  }
}

}  // namespace bbs
