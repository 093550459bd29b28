#include "terminal/signals.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace bbs {
namespace {

// Written by the handlers, read by the program: the only state a handler may touch.
volatile std::sig_atomic_t termination_signal = 0;
volatile std::sig_atomic_t resize_requested = 0;
volatile std::sig_atomic_t stop_requested = 0;

void on_termination(int signal_number) {
  if (termination_signal == 0) termination_signal = signal_number;
}
void on_resize(int) {
  resize_requested = 1;
}
void on_stop(int) {
  stop_requested = 1;
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR and the flag is seen
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    install(signal_number, on_termination);
  install(SIGWINCH, on_resize);
  install(SIGTSTP, on_stop);
  std::signal(SIGPIPE, SIG_IGN);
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
  if (stop_requested == 0) return false;
  stop_requested = 0;
  return true;
}

void die_by_signal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);  // only if the default action did not end the process
}

void stop_until_continued() {
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);
  install(SIGTSTP, on_stop);
}

}  // namespace bbs
