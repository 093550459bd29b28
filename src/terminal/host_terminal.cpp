#include "terminal/host_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "terminal/signals.h"

namespace bbs {
namespace {

void read_size(HostTerminal& host) {
  winsize size{};
  if (host.output_is_terminal && ioctl(host.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    host.shown.rows = size.ws_row;
    host.shown.columns = size.ws_col;
  } else {
    host.shown.rows = kRows;
    host.shown.columns = kColumns;
  }
}

// Writes all of `bytes`, going on after short writes and interruptions. A termination signal
// that interrupts a stalled write leaves the rest unsent. False if the terminal is gone.
bool write_all(HostTerminal& host, const std::string& bytes) {
  if (host.output_gone) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(host.output_fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (pending_termination_signal() != 0) return true;
    } else {
      host.output_gone = true;
      return false;
    }
  }
  return true;
}

bool flush(HostTerminal& host) {
  if (host.pending.empty()) return !host.output_gone;
  const bool ok = write_all(host, host.pending);
  host.pending.clear();
  return ok;
}

}  // namespace

void host_take_over(HostTerminal& host, int input_fd, int output_fd) {
  host.output_fd = output_fd;
  host.output_is_terminal = isatty(output_fd) == 1;
  host.keyboard.fd = input_fd;
  host.keyboard.is_terminal = isatty(input_fd) == 1;
  host.colour_mode = colour_mode_from_environment(std::getenv("COLORTERM"), std::getenv("TERM"));
  install_signal_handlers();
  if (host.keyboard.is_terminal) take_over_tty(input_fd, host.keyboard_modes);
  read_size(host);
  host.taken_over = true;
  host.pending += kTakeOverSequence;
}

bool host_show(HostTerminal& host, const ScreenRequest& request) {
  render_update(host.shown, request, host.colour_mode, host.pending);
  return flush(host);
}

bool host_bell(HostTerminal& host) {
  host.pending += '\a';
  return flush(host);
}

HostEvent host_service(HostTerminal& host, int cursor_row, int cursor_column) {
  if (pending_termination_signal() != 0) return HostEvent::terminate;
  HostEvent event = HostEvent::none;
  if (take_resize_request()) {
    read_size(host);
    host.shown.valid = false;
    event = HostEvent::redraw;
  }
  if (take_stop_request()) {
    host_give_back(host, cursor_row, cursor_column);
    stop_until_continued();
    host.given_back = false;
    if (host.keyboard.is_terminal) take_over_tty(host.keyboard.fd, host.keyboard_modes);
    read_size(host);
    host.shown = TerminalShown{.rows = host.shown.rows, .columns = host.shown.columns};
    host.pending += kTakeOverSequence;
    event = HostEvent::redraw;
  }
  if (pending_termination_signal() != 0) return HostEvent::terminate;
  return event;
}

void host_give_back(HostTerminal& host, int cursor_row, int cursor_column) {
  if (!host.taken_over || host.given_back) return;
  host.given_back = true;
  host.pending.clear();
  // After a hang-up the terminal is gone: nothing may be written to it.
  if (pending_termination_signal() != SIGHUP) {
    write_all(host, give_back_sequence(cursor_row, cursor_column));
  }
  give_back_tty(host.keyboard.fd, host.keyboard_modes);
}

}  // namespace bbs
