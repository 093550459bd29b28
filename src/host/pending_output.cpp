#include "host/pending_output.h"

#include <algorithm>
#include <cerrno>

namespace bbs {
namespace {

bool past_stall_limit(const PendingOutput& output, Nanoseconds now) {
  return output.stall_limit && now >= output.last_progress + *output.stall_limit;
}

}  // namespace

std::size_t pending_size(const PendingOutput& output) {
  return output.bytes.size() - output.sent;
}

bool output_waiting(const PendingOutput& output) {
  return !output.gone && pending_size(output) > 0;
}

bool output_backed_up(const PendingOutput& output) {
  return output_waiting(output) && pending_size(output) > kPendingOutputBound;
}

void queue_output(PendingOutput& output, std::string_view bytes, Nanoseconds now) {
  if (output.gone || bytes.empty()) return;
  if (pending_size(output) == 0) {
    discard_pending(output);
    output.last_progress = now;
  } else if (output.sent >= pending_size(output)) {
    // A viewer that always lags keeps bytes pending: what it has taken goes, so that the queue
    // holds at most twice what is pending (and each byte is moved once on average).
    output.bytes.erase(0, output.sent);
    output.sent = 0;
  }
  output.bytes += bytes;
}

void write_pending(PendingOutput& output, Nanoseconds now) {
  if (!output_waiting(output)) return;
  const long n = write_some(output.port, std::string_view(output.bytes).substr(output.sent));
  if (n < 0) {
    output.write_error = errno;
    lose_output(output);
    return;
  }
  if (n > 0) output.last_progress = now;
  output.sent += static_cast<std::size_t>(n);
  if (pending_size(output) == 0) discard_pending(output);
}

void discard_pending(PendingOutput& output) {
  output.bytes.clear();
  output.sent = 0;
}

void lose_output(PendingOutput& output) {
  output.gone = true;
  discard_pending(output);
  output.bytes.shrink_to_fit();
}

WokenBy wait_with_output(PendingOutput& output, const WaitClock& clock, WaitFor request) {
  const bool output_waits = output_waiting(output);
  if (output_waits) {
    request.output_fd = output.port.fd;
    if (output.stall_limit) {
      const Nanoseconds stall = output.last_progress + *output.stall_limit;
      request.deadline = request.deadline ? std::min(*request.deadline, stall) : stall;
    }
  }
  const WokenBy woken = wait_for_events(clock, request);
  if (woken.output) write_pending(output, clock.now());
  if (output_waiting(output) && past_stall_limit(output, clock.now())) {
    output.stalled = true;
    lose_output(output);
  }
  return woken;
}

SendResult send_pending(PendingOutput& output, const WaitClock& clock,
                        const std::function<WokenBy()>& wait) {
  // A description shared with others may block: it is written only once the wait finds room.
  if (!output.port.wait_first) write_pending(output, clock.now());
  while (output_waiting(output)) {
    if (wait().signal) return SendResult::interrupted;
  }
  return output.gone ? SendResult::gone : SendResult::done;
}

bool drain_within(PendingOutput& output, const WaitClock& clock, Nanoseconds bound) {
  const Nanoseconds deadline = clock.now() + bound;
  if (!output.port.wait_first) write_pending(output, clock.now());
  while (output_waiting(output)) {
    const WokenBy woken =
        wait_for_events(clock, WaitFor{.output_fd = output.port.fd, .deadline = deadline});
    if (woken.output) write_pending(output, clock.now());
    if (woken.deadline) break;
  }
  return !output_waiting(output);
}

}  // namespace bbs
