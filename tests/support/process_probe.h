// What a running process is doing, as /proc shows it: for tests that must know whether the
// program is still in a sleep or already waiting for a key, without measuring any time.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace bbs::testing {

// The system call a process is blocked in, with its arguments.
struct BlockedCall {
  long number = -1;  // -1 while the process is running, blocked outside a system call, or gone
  std::array<unsigned long long, 6> arguments{};
};

BlockedCall system_call_blocked_in(pid_t pid);

// Whether `call` sleeps for a span of time: nanosleep, clock_nanosleep, or a wait on
// descriptors that has a time limit (ppoll with a timeout, poll with one other than -1).
bool is_timed_sleep(const BlockedCall& call);

// Every probe reads /proc with read(2) and takes a process that is gone, or that ends during the
// read, as an answer: none throws.

// The state letter of /proc/<pid>/stat ('R', 'S', 'T' for stopped, 'Z'...), '?' if unreadable.
char process_state(pid_t pid);

// True while a process with this id exists (and is not a zombie).
bool process_running(pid_t pid);

// The processes `pid` has started that are still there (those of its main thread).
std::vector<pid_t> children_of(pid_t pid);

// Whether `signal_number` has been sent to `pid` and not yet taken by it (its handler not yet
// run, its action not yet done), as /proc/<pid>/status shows.
bool signal_pending(pid_t pid, int signal_number);
// How many descriptors `call` waits on when it is a poll or ppoll, else -1.
int descriptors_polled(const BlockedCall& call);

// The user and system time `pid` has used so far, or nothing once it is gone.
std::optional<std::chrono::milliseconds> cpu_time_of(pid_t pid);

// The most memory `pid` has held resident (VmHWM in /proc/<pid>/status), in KiB, or -1.
long peak_resident_kib(pid_t pid);

// The bytes `pid` has read so far by any read call (rchar in /proc/<pid>/io), or -1.
long long bytes_read_by(pid_t pid);

}  // namespace bbs::testing
