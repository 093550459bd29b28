#include "terminal/host_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "terminal/error_line.h"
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

HostEvent terminate_by(int signal_number) {
  return HostEvent{HostEvent::Kind::terminate, signal_number};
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

bool HostTerminal::show(const ScreenRequest& request) {
  render_update(shown, request, colour_mode, pending);
  return flush(*this);
}

bool HostTerminal::bell() {
  pending += '\a';
  return flush(*this);
}

KeyRead HostTerminal::read_key(int timeout_ms, Keystroke& key) {
  return bbs::read_key(keyboard, timeout_ms, key);
}

bool HostTerminal::key_waiting() {
  return bbs::key_waiting(keyboard);
}

void HostTerminal::discard_pending_keys() {
  bbs::discard_pending_keys(keyboard);
}

bool HostTerminal::interactive() const {
  return keyboard.is_terminal && output_is_terminal;
}

HostEvent HostTerminal::service(int cursor_row, int cursor_column) {
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return terminate_by(signal_number);
  }
  HostEvent event;
  if (take_resize_request()) {
    read_size(*this);
    shown.valid = false;
    event.kind = HostEvent::Kind::redraw;
  }
  if (take_stop_request()) {
    give_back(cursor_row, cursor_column);
    stop_until_continued();
    given_back = false;
    if (keyboard.is_terminal) take_over_tty(keyboard.fd, keyboard_modes);
    read_size(*this);
    shown = TerminalShown{.rows = shown.rows, .columns = shown.columns};
    pending += kTakeOverSequence;
    event.kind = HostEvent::Kind::redraw;
  }
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return terminate_by(signal_number);
  }
  return event;
}

void HostTerminal::give_back(int cursor_row, int cursor_column) {
  if (!taken_over || given_back) return;
  given_back = true;
  pending.clear();
  // After a hang-up the terminal is gone: nothing may be written to it.
  if (pending_termination_signal() != SIGHUP) {
    write_all(*this, give_back_sequence(cursor_row, cursor_column));
  }
  give_back_tty(keyboard.fd, keyboard_modes);
}

void HostTerminal::note(std::string_view line) {
  if (is_terminal_or_file(error_fd)) write_error_line(error_fd, line);
}

}  // namespace bbs
