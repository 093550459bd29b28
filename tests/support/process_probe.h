// What a running process is doing, as /proc shows it: for tests that must know whether the
// program is still in a sleep or already waiting for a key, without measuring any time.
#pragma once

#include <sys/types.h>

namespace bbs::testing {

// The system call `pid` is blocked in: its number, or -1 while the process is running, blocked
// outside a system call, or gone.
long system_call_blocked_in(pid_t pid);

// Whether `system_call` is a sleep for a span of time (nanosleep, clock_nanosleep).
bool is_timed_sleep(long system_call);

}  // namespace bbs::testing
