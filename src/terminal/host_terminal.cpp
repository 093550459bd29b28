#include "terminal/host_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/error_line.h"
#include "host/signals.h"
#include "render/terminal_families.h"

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

// The one wait as the host makes it: until `deadline`, the keyboard watched for bytes to take
// (all the time on a terminal; redirected input only when `for_key`), and the output watched
// while bytes are pending. What it finds to read or room to write is dealt with here; the
// caller sees whether a signal or the deadline came.
Woken wait(HostTerminal& host, std::optional<Nanoseconds> deadline, bool for_key) {
  const Woken woken = wait_with_output(
      host.output, host.clock,
      WaitFor{.input_fd = keyboard_input_to_watch(host.keyboard, host.keys, for_key),
              .deadline = deadline});
  if (woken.input) take_typed_bytes(host.keyboard, host.keys, host.clock.now());
  return woken;
}

Sent send_pending(HostTerminal& host) {
  return send_pending(host.output, host.clock, [&] { return wait(host, std::nullopt, false); });
}

// A door's caller has hung up: the input has ended, or the terminal's hang-up signal came.
bool caller_gone(const HostTerminal& host) {
  return host.door_caller && (host.keys.at_end || pending_termination_signal() == SIGHUP);
}

HostEvent terminate_by(int signal_number) {
  return HostEvent{HostEvent::Kind::terminate, signal_number};
}

}  // namespace

bool host_take_over(HostTerminal& host, int input_fd, int output_fd,
                    std::optional<TerminalProfile> profile) {
  host.output_fd = output_fd;
  host.output.port = open_output_port(output_fd);
  host.output.bytes.reserve(kUpdateRoom);
  host.update.reserve(kUpdateRoom);
  host.output_is_terminal = isatty(output_fd) == 1;
  host.keyboard.fd = input_fd;
  host.keyboard.is_terminal = isatty(input_fd) == 1;
  host.keyboard.reads_ahead = host.keyboard.is_terminal;
  host.keys.one_key_per_byte = !host.keyboard.is_terminal;
  host.profile = profile.value_or(local_terminal_profile(
      host.forced_terminal_type ? host.forced_terminal_type->c_str() : std::getenv("TERM"),
      std::getenv("COLORTERM"), host.forced_charset));
  host.keys.decoder = key_decoder_for(host.profile);
  install_signal_handlers();
  const bool raw = !host.keyboard.is_terminal || take_over_tty(input_fd, host.keyboard_modes);
  read_size(host);
  host.taken_over = true;
  queue_output(host.output, take_over_sequence(host.profile.family), host.clock.now());
  return raw;
}

TerminalProfile local_terminal_profile(const char* terminal_type, const char* colorterm,
                                       std::optional<CharacterSet> charset) {
  const std::string_view type = terminal_type != nullptr ? terminal_type : "";
  TerminalProfile profile = profile_for_terminal_type(type, charset, UnknownType::xterm_kin);
  if (capabilities_of(profile.family).colour_modes &&
      colour_mode_from_environment(colorterm, terminal_type) == ColourMode::truecolor) {
    profile.colours = ColourMode::truecolor;
  }
  return profile;
}

Sent HostTerminal::show(const ScreenRequest& request) {
  if (output.gone) return Sent::gone;
  update.clear();
  render_update(shown, request, profile, update);
  queue_output(output, update, clock.now());
  return send_pending(*this);
}

Sent HostTerminal::bell() {
  if (output.gone) return Sent::gone;
  queue_output(output, "\a", clock.now());
  return send_pending(*this);
}

Nanoseconds HostTerminal::now() const {
  return clock.now();
}

bool HostTerminal::sleep_until(Nanoseconds deadline) {
  for (;;) {
    const Woken woken = wait(*this, deadline, false);
    if (woken.signal || caller_gone(*this)) return false;
    if (woken.deadline) return true;
  }
}

KeyRead HostTerminal::read_key(int timeout_ms, Keystroke& key) {
  if (caller_gone(*this)) return KeyRead::interrupted;  // service() ends the call
  return wait_for_key(keys, idle, clock, timeout_ms, key, [&](std::optional<Nanoseconds> deadline) {
    return wait(*this, deadline, true).signal || caller_gone(*this);
  });
}

bool HostTerminal::key_waiting() {
  // What is there now, unless keys are decoded already: a wait whose deadline has come looks
  // without sleeping.
  if (keys.queue.empty() && keyboard_input_to_watch(keyboard, keys, true) >= 0) {
    wait(*this, clock.now(), true);
  }
  return bbs::key_waiting(keys, clock.now());
}

void HostTerminal::discard_pending_keys() {
  discard_keys(keys);
  discard_unread_input(keyboard);
}

bool HostTerminal::interactive() const {
  return door_caller || (keyboard.is_terminal && output_is_terminal);
}

HostEvent HostTerminal::service(int cursor_row, int cursor_column) {
  if (caller_gone(*this)) {
    lose_output(output);
    return HostEvent{HostEvent::Kind::gone};
  }
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return terminate_by(signal_number);
  }
  if (idle.expired) {
    give_back(cursor_row, cursor_column);
    return HostEvent{HostEvent::Kind::gone};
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
    queue_output(output,
                 give_back_cut_short ? take_over_again_sequence(profile.family)
                                     : take_over_sequence(profile.family),
                 clock.now());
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
  if (!output.gone) {
    queue_output(
        output,
        give_back_sequence(profile.family, cursor_row, cursor_column, shown.bright_background_mode),
        clock.now());
    give_back_cut_short = !drain_within(output, clock, kGiveBackBound) && !output.gone;
  }
  discard_pending(output);
  give_back_tty(keyboard.fd, keyboard_modes);
  if (after_give_back) after_give_back();
}

void HostTerminal::note(std::string_view line) {
  if (give_back_cut_short && isatty(error_fd) == 1) return;
  if (is_terminal_or_file(error_fd)) write_error_line(error_fd, line);
}

}  // namespace bbs
