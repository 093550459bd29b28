// The bytes a host has built for its output and not yet all written, over an output port
// (host/output_port.h): queued behind each other, written as far as the descriptor takes
// them whenever the one wait finds room, never blocking. The same for every host: a terminal, a
// telnet connection, a door's pipe or socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/event_wait.h"
#include "host/host.h"
#include "host/output_port.h"

namespace bbs {

// Past this many bytes waiting, a host stops reading what its viewer sends (a viewer that sends
// requests which need answers and reads nothing would otherwise grow the queue without end): the
// viewer's own sends then block in the kernel's buffers. A whole show is about 26 KB.
inline constexpr std::size_t kPendingOutputBound = 64 * 1024;

// The room a host reserves once for an update's bytes, and for its queue: more than the largest
// update, the first page in true colour (about 15 KB), so that no update allocates.
inline constexpr std::size_t kUpdateRoom = 32 * 1024;

// Past this many bytes written to a socket and not yet taken by its far end, the next update
// waits (HeldUpdate): what waits in the kernel's buffers would otherwise be a queue of frames. A
// fast caller's acknowledgements keep it far below; a slow caller is given merged updates.
inline constexpr long kFarEndBacklogBytes = 1024;

// While an update waits for the far end's backlog to fall, the backlog is read this often.
inline constexpr Nanoseconds kBacklogReadInterval{40'000'000};

// A caller whose updates wait only for its backlog counts as stalled once it has taken nothing
// for this many times the stall limit: a receiver with a small buffer keeps its window shut
// until it has read most of what it holds, which at a modem's rate outlasts the stall limit.
inline constexpr int kBacklogStallFactor = 3;

// How long the bytes that give a host back may take to go out. A viewer that does not take them
// in this time is left as it is (a terminal's keyboard modes are restored all the same).
inline constexpr Nanoseconds kGiveBackBound{200'000'000};

struct PendingOutput {
  OutputPort port;
  // How long the output may take nothing of what is pending before it counts as gone; none:
  // waited for however long it takes.
  std::optional<Nanoseconds> stall_limit;
  std::string bytes;  // queued, the first `sent` of them written
  std::size_t sent = 0;
  // Every byte ever queued, and of them those written or dropped: where a byte stands.
  std::uint64_t queued = 0;
  std::uint64_t written = 0;
  Nanoseconds last_progress{0};  // when the output last took a byte, or was first sent one
  // Bytes written and not yet taken by the far end (a socket's unacknowledged bytes, a
  // terminal's unsent ones), as last read; none where the descriptor cannot say. Their going
  // down is progress too: a slow viewer takes bytes while no write succeeds.
  std::optional<long> unacknowledged;
  Nanoseconds unacknowledged_read_at{0};
  // Paced: at most this many bytes a second written (a modem's rate), none: as fast as taken.
  std::optional<long> bytes_per_second;
  Nanoseconds paced_until{0};  // when the bytes written so far have gone at that rate
  // An update waits for the socket's backlog (far_end_backed_up): the last reading of it, when it
  // was read, and when it last went down.
  bool backlog_held = false;
  long backlog = 0;
  Nanoseconds backlog_read_at{0};
  Nanoseconds backlog_progress{0};
  bool gone = false;     // a write failed, or the output stalled: nothing more goes
  bool stalled = false;  // gone by the stall limit
  int write_error = 0;   // the error the failed write gave, when that was the end
};

// Bytes queued and not yet written.
std::size_t pending_size(const PendingOutput& output);

// Bytes are queued and the output can still take them.
bool output_waiting(const PendingOutput& output);

// Over kPendingOutputBound: the host's input waits until the output has taken some.
bool output_backed_up(const PendingOutput& output);

// Queues `bytes` behind what is pending (dropped once the output is gone). An output that had
// taken everything so far starts its stall limit `now`.
void queue_output(PendingOutput& output, std::string_view bytes, Nanoseconds now);

// Writes what the output takes of the pending bytes now (paced: what the rate allows by now);
// marks it gone when the write fails.
void write_pending(PendingOutput& output, Nanoseconds now);

// Paced at `bits_per_second`, ten bits a byte.
void pace_output(PendingOutput& output, long bits_per_second);

// Whether the socket's far end has more than kFarEndBacklogBytes written and not yet taken
// (false for any other output). While it has, updates are held and the wait reads the backlog
// every kBacklogReadInterval, returning once it has fallen; under a stall limit, a far end that
// takes nothing for kBacklogStallFactor times it is gone.
bool far_end_backed_up(PendingOutput& output, Nanoseconds now);

// Drops what is pending, unwritten.
void discard_pending(PendingOutput& output);

// The output counts as gone from now on, with nothing more written; what is pending is dropped.
void lose_output(PendingOutput& output);

// The one wait (host/event_wait.h) as a host makes it with this output: `request` (its
// input, its deadline) and, while bytes are pending, room on the output, the deadline brought
// forward to the stall limit (and, paced, the output watched only once the rate allows more).
// Room found is written into at once, and an output that has taken nothing for the stall limit
// is gone. `deadline` in what it returns is the request's own. The caller deals with its input.
WokenBy wait_with_output(PendingOutput& output, const WaitClock& clock, WaitFor request);

// Sends every pending byte: what the output takes at once, then the rest as `wait` (the host's
// own wait, which takes its input in meanwhile) finds room. `interrupted` if the wait reports a
// signal first.
SendResult send_pending(PendingOutput& output, const WaitClock& clock,
                        const std::function<WokenBy()>& wait);

// Writes what is pending for at most `bound`, waiting for nothing but room: the bytes that give
// a host back, which a viewer that takes nothing must not hold up (paced, `bound` beyond the time
// the rate takes for them). True if all of it went out.
bool drain_within(PendingOutput& output, const WaitClock& clock, Nanoseconds bound);

}  // namespace bbs
