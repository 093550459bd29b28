// Signals from outside: the handlers only record what arrived; the program acts on it at its
// next wait (each slice of a pause, each key wait, each interrupted write).
#pragma once

namespace bbs {

// Installs the handlers (without SA_RESTART, so a sleep, a read or a write wakes) for SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGWINCH and SIGTSTP, and ignores SIGPIPE.
void install_signal_handlers();

// A descriptor that is readable once a signal has been recorded since the last
// clear_signal_arrivals(), or -1 before the handlers are installed. A blocking wait that watches
// it besides its own descriptor also wakes for a signal that arrived just before it began to
// wait, which would otherwise be seen only when the wait ends for another reason.
int signal_arrival_fd();
void clear_signal_arrivals();

// The first termination signal received and not yet taken (SIGINT, SIGTERM, SIGHUP, SIGQUIT),
// or 0.
int pending_termination_signal();

// True once for each window-size change or stop request received since the last call.
bool take_resize_request();
bool take_stop_request();

// Stops the process (as Ctrl+Z in a shell would) and returns once it is continued.
void stop_until_continued();

}  // namespace bbs
