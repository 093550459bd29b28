#include "terminal/host_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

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

void drop_pending(HostTerminal& host) {
  host.pending.clear();
  host.pending_sent = 0;
}

// Writes what the terminal takes of the pending bytes now. False once it has gone away.
bool write_pending(HostTerminal& host) {
  const long n = write_some(host.output, std::string_view(host.pending).substr(host.pending_sent));
  if (n < 0) {
    host.output_gone = true;
    drop_pending(host);
    return false;
  }
  host.pending_sent += static_cast<std::size_t>(n);
  if (host.pending_sent == host.pending.size()) drop_pending(host);
  return true;
}

// The one wait as the host makes it: until `deadline`, the keyboard watched for bytes to take
// (all the time on a terminal; redirected input only when `for_key`), and the output watched
// while bytes are pending. What it finds to read or room to write is dealt with here; the
// caller sees whether a signal or the deadline came.
Woken wait(HostTerminal& host, std::optional<Nanoseconds> deadline, bool for_key) {
  const bool output_waits = !host.pending.empty() && !host.output_gone;
  const Woken woken = wait_for_events(
      host.clock, WaitFor{.input_fd = keyboard_input_to_watch(host.keyboard, for_key),
                          .output_fd = output_waits ? host.output.fd : -1,
                          .deadline = deadline});
  if (woken.input) take_typed_bytes(host.keyboard, host.clock.now());
  if (woken.output) write_pending(host);
  return woken;
}

// Sends the pending bytes, waiting for room while the terminal takes no more.
Sent send_pending(HostTerminal& host) {
  // A description shared with others may block: it is written only once the wait finds room.
  bool room = !host.output.wait_first;
  while (!host.pending.empty()) {
    if (host.output_gone) return Sent::gone;
    if (room && !write_pending(host)) return Sent::gone;
    if (host.pending.empty()) break;
    if (wait(host, std::nullopt, false).signal) return Sent::interrupted;
    room = false;  // what room the wait found, it has used
  }
  return host.output_gone ? Sent::gone : Sent::done;
}

HostEvent terminate_by(int signal_number) {
  return HostEvent{HostEvent::Kind::terminate, signal_number};
}

}  // namespace

void host_take_over(HostTerminal& host, int input_fd, int output_fd) {
  host.output_fd = output_fd;
  host.output = open_output_port(output_fd);
  host.output_is_terminal = isatty(output_fd) == 1;
  host.keyboard.fd = input_fd;
  host.keyboard.is_terminal = isatty(input_fd) == 1;
  host.keyboard.reads_ahead = host.keyboard.is_terminal;
  host.colour_mode = colour_mode_from_environment(std::getenv("COLORTERM"), std::getenv("TERM"));
  install_signal_handlers();
  if (host.keyboard.is_terminal) take_over_tty(input_fd, host.keyboard_modes);
  read_size(host);
  host.taken_over = true;
  host.pending += kTakeOverSequence;
}

Sent HostTerminal::show(const ScreenRequest& request) {
  if (output_gone) return Sent::gone;
  render_update(shown, request, colour_mode, pending);
  return send_pending(*this);
}

Sent HostTerminal::bell() {
  if (output_gone) return Sent::gone;
  pending += '\a';
  return send_pending(*this);
}

Nanoseconds HostTerminal::now() const {
  return clock.now();
}

bool HostTerminal::sleep_until(Nanoseconds deadline) {
  for (;;) {
    const Woken woken = wait(*this, deadline, false);
    if (woken.signal) return false;
    if (woken.deadline) return true;
  }
}

KeyRead HostTerminal::read_key(int timeout_ms, Keystroke& key) {
  std::optional<Nanoseconds> limit;
  if (timeout_ms >= 0) limit = clock.now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (bbs::key_waiting(keyboard, clock.now())) {
      key = *take_key(keyboard);
      return KeyRead::key;
    }
    if (keyboard.at_end) return KeyRead::end_of_input;
    // The held start of a key (a lone Esc, say) is waited on only until its rest is overdue.
    std::optional<Nanoseconds> deadline = rest_of_key_due(keyboard);
    if (limit) deadline = deadline ? std::min(*deadline, *limit) : *limit;
    const Woken woken = wait(*this, deadline, true);
    if (woken.signal) return KeyRead::interrupted;
    if (limit && clock.now() >= *limit && !bbs::key_waiting(keyboard, clock.now())) {
      return keyboard.at_end ? KeyRead::end_of_input : KeyRead::interrupted;
    }
  }
}

bool HostTerminal::key_waiting() {
  // What is there now, unless keys are decoded already: a wait whose deadline has come looks
  // without sleeping.
  if (keyboard.queue.empty() && keyboard_input_to_watch(keyboard, true) >= 0) {
    wait(*this, clock.now(), true);
  }
  return bbs::key_waiting(keyboard, clock.now());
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
    pending += give_back_cut_short ? kTakeOverAgainSequence : kTakeOverSequence;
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
  // Written after a hang-up too: the terminal may still be there, and where it is gone the
  // write fails at once.
  if (!output_gone) {
    pending += give_back_sequence(cursor_row, cursor_column);
    const Nanoseconds bound = clock.now() + kGiveBackBound;
    bool room = !output.wait_first;
    while (!pending.empty() && !output_gone) {
      if (room) write_pending(*this);
      if (pending.empty()) break;
      const Woken woken =
          wait_for_events(clock, WaitFor{.output_fd = output.fd, .deadline = bound});
      if (woken.deadline) break;
      room = woken.output;
    }
    give_back_cut_short = !pending.empty() && !output_gone;
  }
  drop_pending(*this);
  give_back_tty(keyboard.fd, keyboard_modes);
}

void HostTerminal::note(std::string_view line) {
  if (give_back_cut_short && isatty(error_fd) == 1) return;
  if (is_terminal_or_file(error_fd)) write_error_line(error_fd, line);
}

}  // namespace bbs
