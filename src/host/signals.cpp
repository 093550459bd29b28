#include "host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace bbs {
namespace {

// Written by the handlers, read by the program: the only state a handler may touch.
volatile std::sig_atomic_t termination_signal = 0;
volatile std::sig_atomic_t resize_requested = 0;
// The stop signal (SIGTSTP, SIGTTIN or SIGTTOU) not yet acted on, or 0.
volatile std::sig_atomic_t stop_requested = 0;
// Set by a continue, cleared by a stop: whether the process has been continued since the last
// stop signal, so a stop the program is still giving the terminal back for is not carried out.
volatile std::sig_atomic_t continued_since_stop = 0;

// The stop signal the program took last: the one it stops by, so the shell reports that very
// stop ("Stopped (tty input)" for SIGTTIN, say).
int stop_taken = SIGTSTP;

// The signals that ask the program to stop. Each one's handler and the continue's hold the
// others back, so neither may land inside the other.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// A pipe each handler writes a byte to, so that a wait that watches its reading end wakes for a
// signal that arrived before the wait began, not only for one that interrupts it.
int arrival_pipe[2] = {-1, -1};

// The signals whose default action ends the process and that come from outside it. The faults
// (SIGSEGV and the like) are left alone: returning from a handler would only repeat them.
const std::vector<int>& terminating_signals() {
  static const std::vector<int> signals = [] {
    std::vector<int> list = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                             SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
#ifdef SIGPOLL
    list.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    list.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    list.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) list.push_back(real_time);
#endif
    return list;
  }();
  return signals;
}

void note_arrival() {
  const int saved_errno = errno;
  if (arrival_pipe[1] >= 0) {
    // Should the pipe be full, the write fails, and the pipe is readable all the same.
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = write(arrival_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

void on_termination(int signal_number) {
  if (termination_signal == 0) termination_signal = signal_number;
  note_arrival();
}
void on_resize(int) {
  resize_requested = 1;
  note_arrival();
}
void on_stop(int signal_number) {
  stop_requested = signal_number;
  continued_since_stop = 0;
  note_arrival();
}
void on_continue(int) {
  stop_requested = 0;
  continued_since_stop = 1;
  note_arrival();
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // The stops and the continue are handled as one: neither may land inside the other.
  for (const int stop : kStopSignals) sigaddset(&action.sa_mask, stop);
  sigaddset(&action.sa_mask, SIGCONT);
  action.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR and the flag is seen
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  if (arrival_pipe[0] < 0 && pipe2(arrival_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    arrival_pipe[0] = arrival_pipe[1] = -1;  // then a wait ends only when a signal interrupts it
  }
  for (int signal_number : terminating_signals()) install(signal_number, on_termination);
  install(SIGWINCH, on_resize);
  for (const int stop : kStopSignals) install(stop, on_stop);
  install(SIGCONT, on_continue);
  std::signal(SIGPIPE, SIG_IGN);
}

void ignore_stop_signals() {
  for (const int stop : kStopSignals) std::signal(stop, SIG_IGN);
}

TerminalChangeStopsInTheBackground::TerminalChangeStopsInTheBackground() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGTTOU, &default_action, &caught);
}

TerminalChangeStopsInTheBackground::~TerminalChangeStopsInTheBackground() {
  sigaction(SIGTTOU, &caught, nullptr);
}

std::span<const int> termination_signals() {
  return terminating_signals();
}

int signal_arrival_fd() {
  return arrival_pipe[0];
}

void clear_signal_arrivals() {
  char bytes[64];
  while (arrival_pipe[0] >= 0 && read(arrival_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

int pending_termination_signal() {
  return termination_signal;
}

bool take_resize_request() {
  if (resize_requested == 0) return false;
  resize_requested = 0;
  return true;
}

bool take_stop_request() {
  // A stop that lands between the read and the clear repeats the one taken; a continue there
  // is still seen, by continued_since_stop.
  const int stop = stop_requested;
  if (stop == 0) return false;
  stop_requested = 0;
  stop_taken = stop;
  return true;
}

void stop_until_continued() {
  // A continue held back meanwhile still continues the process; it is only not handled yet.
  sigset_t continue_only;
  sigemptyset(&continue_only);
  sigaddset(&continue_only, SIGCONT);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &continue_only, &before);
  sigset_t waiting;
  sigpending(&waiting);
  const bool continued_already = continued_since_stop != 0 || sigismember(&waiting, SIGCONT) == 1;
  if (!continued_already) {
    std::signal(stop_taken, SIG_DFL);
    std::raise(stop_taken);
    install(stop_taken, on_stop);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace bbs
