#include "host/pending_output.h"

#include <algorithm>
#include <cerrno>

namespace bbs {
namespace {

// The longest a write may cover at a paced rate: the bytes of this long go out at once, the next
// ones when the rate has caught up with them.
constexpr Nanoseconds kPaceSlice{20'000'000};

bool past_stall_limit(const PendingOutput& output, Nanoseconds now) {
  return output.stall_limit && now >= output.last_progress + *output.stall_limit;
}

// Whether the rate lets more be written at `now`.
bool pace_allows(const PendingOutput& output, Nanoseconds now) {
  return !output.bytes_per_second || now >= output.paced_until;
}

// How many of the pending bytes may be written at `now`.
std::size_t writable_now(const PendingOutput& output) {
  if (!output.bytes_per_second) return pending_size(output);
  const long slice = *output.bytes_per_second * kPaceSlice.count() / 1'000'000'000;
  return std::min(pending_size(output), static_cast<std::size_t>(std::max(1L, slice)));
}

// The far end taking bytes counts as progress: the count it has not taken going down.
void read_unacknowledged(PendingOutput& output, Nanoseconds now) {
  const std::optional<long> count = unacknowledged_bytes(output.port);
  if (count && output.unacknowledged && *count < *output.unacknowledged) {
    output.last_progress = now;
  }
  output.unacknowledged = count;
  output.unacknowledged_read_at = now;
}

// While bytes are pending under a stall limit the wait wakes this often, to see whether the far
// end has taken any.
Nanoseconds unacknowledged_reading_interval(const PendingOutput& output) {
  return *output.stall_limit / 8;
}

// Reads the backlog an update waits for: its going down is the far end taking bytes. True once
// it has fallen to kFarEndBacklogBytes, which ends the hold.
bool read_backlog(PendingOutput& output, Nanoseconds now) {
  const std::optional<long> count = unacknowledged_bytes(output.port);
  output.backlog_read_at = now;
  if (!count || *count <= kFarEndBacklogBytes) {
    output.backlog_held = false;
    return true;
  }
  if (*count < output.backlog) output.backlog_progress = now;
  output.backlog = *count;
  return false;
}

// An update waits for the backlog alone: nothing of the program's own is pending.
bool waits_for_backlog(const PendingOutput& output) {
  return output.backlog_held && !output_waiting(output) && !output.gone;
}

// A write taken while the hold lasted (the telnet answers, say) is progress too.
bool past_backlog_stall_limit(const PendingOutput& output, Nanoseconds now) {
  const Nanoseconds progress = std::max(output.backlog_progress, output.last_progress);
  return output.stall_limit && now >= progress + kBacklogStallFactor * *output.stall_limit;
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
  output.queued += bytes.size();
}

void write_pending(PendingOutput& output, Nanoseconds now) {
  if (!output_waiting(output) || !pace_allows(output, now)) return;
  const long n = write_some(
      output.port, std::string_view(output.bytes).substr(output.sent, writable_now(output)));
  if (n < 0) {
    output.write_error = errno;
    lose_output(output);
    return;
  }
  if (n > 0) {
    output.last_progress = now;
    if (output.bytes_per_second) {
      // An idle link banks no time: the rate counts from now, never from before.
      output.paced_until = std::max(output.paced_until, now) +
                           n * Nanoseconds(1'000'000'000) / *output.bytes_per_second;
    }
    if (output.stall_limit) read_unacknowledged(output, now);
  }
  output.sent += static_cast<std::size_t>(n);
  output.written += static_cast<std::uint64_t>(n);
  if (pending_size(output) == 0) discard_pending(output);
}

void pace_output(PendingOutput& output, long bits_per_second) {
  output.bytes_per_second = std::max(1L, bits_per_second / 10);
}

bool far_end_backed_up(PendingOutput& output, Nanoseconds now) {
  if (output.gone || !output.port.socket) {
    output.backlog_held = false;
    return false;
  }
  // A hold that begins counts the far end's stall from now.
  if (!output.backlog_held) output.backlog_progress = now;
  output.backlog_held = true;
  return !read_backlog(output, now);
}

void discard_pending(PendingOutput& output) {
  output.written = output.queued;
  output.bytes.clear();
  output.sent = 0;
}

void lose_output(PendingOutput& output) {
  output.gone = true;
  discard_pending(output);
  output.bytes.shrink_to_fit();
}

WokenBy wait_with_output(PendingOutput& output, const WaitClock& clock, WaitFor request) {
  const std::optional<Nanoseconds> deadline = request.deadline;
  for (;;) {
    WaitFor watch = request;
    const auto bring_forward = [&](Nanoseconds moment) {
      watch.deadline = watch.deadline ? std::min(*watch.deadline, moment) : moment;
    };
    const bool waiting = output_waiting(output);
    if (waiting) {
      if (pace_allows(output, clock.now())) {
        watch.output_fd = output.port.fd;
      } else {
        bring_forward(output.paced_until);
      }
    }
    if (waits_for_backlog(output)) bring_forward(output.backlog_read_at + kBacklogReadInterval);
    if (waiting) {
      if (output.stall_limit) {
        bring_forward(output.last_progress + *output.stall_limit);
        bring_forward(output.unacknowledged_read_at + unacknowledged_reading_interval(output));
      }
    }
    WokenBy woken = wait_for_events(clock, watch);
    const Nanoseconds now = clock.now();
    if (woken.output) write_pending(output, now);
    const bool untaken = output_waiting(output);
    if (untaken && output.stall_limit &&
        now >= output.unacknowledged_read_at + unacknowledged_reading_interval(output)) {
      read_unacknowledged(output, now);
    }
    bool stalled_now = false;
    if (untaken && past_stall_limit(output, now)) {
      output.stalled = stalled_now = true;
      lose_output(output);
    }
    // The backlog fallen is for the host to act on: the held update goes out.
    bool backlog_fallen = false;
    if (waits_for_backlog(output) && now >= output.backlog_read_at + kBacklogReadInterval) {
      backlog_fallen = read_backlog(output, now);
      if (!backlog_fallen && past_backlog_stall_limit(output, now)) {
        output.stalled = stalled_now = true;
        lose_output(output);
      }
    }
    // The moments the wait has set itself (the rate's, the readings of what the far end has
    // taken) are not the request's: it waits on.
    woken.deadline = (woken.deadline && deadline && now >= *deadline) || stalled_now;
    if (woken.signal || woken.input || woken.output || woken.hung_up || woken.deadline ||
        backlog_fallen || output.gone) {
      return woken;
    }
  }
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
  // Paced, the bound is beyond the time the rate takes for the bytes.
  if (output.bytes_per_second) {
    bound += static_cast<long>(pending_size(output)) * Nanoseconds(1'000'000'000) /
             *output.bytes_per_second;
  }
  const Nanoseconds deadline = clock.now() + bound;
  if (!output.port.wait_first) write_pending(output, clock.now());
  while (output_waiting(output)) {
    const bool paced_out = !pace_allows(output, clock.now());
    const WokenBy woken = wait_for_events(
        clock, WaitFor{.output_fd = paced_out ? -1 : output.port.fd,
                       .deadline = paced_out ? std::min(deadline, output.paced_until) : deadline});
    if (woken.output) write_pending(output, clock.now());
    if (clock.now() >= deadline) break;
  }
  return !output_waiting(output);
}

}  // namespace bbs
