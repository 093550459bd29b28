// Signals from outside: the handlers only record what arrived and write a byte to a pipe, which
// wakes the program's one wait; the program acts on what they recorded when the wait returns.
#pragma once

#include <csignal>
#include <span>

namespace bbs {

// Installs the handlers (without SA_RESTART, so a blocking call wakes) for every signal that
// would otherwise end the process from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ and the rest, the real-time signals
// included), for SIGWINCH, the stop signals (SIGTSTP, SIGTTIN, SIGTTOU) and SIGCONT, and
// ignores SIGPIPE. Signals that report a
// fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) keep
// their default action.
void install_signal_handlers();

// Ignores the stop signals, for a program with no terminal to give back before it stops: a
// caller's connection, whose call must not freeze. SIGSTOP alone cannot be ignored.
void ignore_stop_signals();

// While one lives, SIGTTOU has its default action, for a change to the terminal's modes: made
// from the background (after `bg`, or from a program started with `&`), the change stops the
// process, as the system stops any program that makes one, until `fg` brings it to the
// foreground, where it is made. Caught, SIGTTOU would only fail the change with EINTR again and
// again for as long as the process stayed in the background.
struct TerminalChangeStopsInTheBackground {
  TerminalChangeStopsInTheBackground();
  ~TerminalChangeStopsInTheBackground();
  TerminalChangeStopsInTheBackground(const TerminalChangeStopsInTheBackground&) = delete;
  TerminalChangeStopsInTheBackground& operator=(const TerminalChangeStopsInTheBackground&) = delete;
  struct sigaction caught {};
};

// The signals install_signal_handlers() takes as a request to end the program.
std::span<const int> termination_signals();

// A descriptor that is readable once a signal has been recorded since the last
// clear_signal_arrivals(), or -1 before the handlers are installed. A wait that watches it also
// wakes for a signal that arrived just before it began to wait.
int signal_arrival_fd();
void clear_signal_arrivals();

// The first termination signal received, or 0.
int pending_termination_signal();

// True once for each window-size change received since the last call.
bool take_resize_request();
// True once for a stop request (SIGTSTP, SIGTTIN or SIGTTOU) not yet acted on. A continue
// (SIGCONT) that arrives before the program acts on the stop cancels it: the program is
// running, so it goes on.
bool take_stop_request();

// Stops the process by the stop signal taken last (as Ctrl+Z in a shell would) and returns
// once it is continued; returns at once if a continue has come since that stop signal (while
// the terminal was being given back), so a continue is never spent before the stop it answers.
void stop_until_continued();

}  // namespace bbs
