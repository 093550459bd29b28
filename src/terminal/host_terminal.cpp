/*
 * Runs the show on the terminal behind a pair of descriptors, joining the host core's update logic
 * to the keyboard, the output and the process's signals. host_take_over() comes first: it fills in
 * the descriptors, the size and the profile the rest relies on. After that, sleeps and key waits
 * go through wait_on_terminal(), which buffers typed bytes on the way and reports signals without
 * acting on them. The caller learns what a signal means from handle_events(), which also carries a
 * stop through from give-back to renewed take-over. A final give_back() restores the terminal.
 */
#include "terminal/host_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/call_log.h"
#include "host/error_line.h"
#include "host/event_wait.h"
#include "host/pending_output.h"
#include "host/signals.h"
#include "keys/key_buffer.h"
#include "keys/key_wait.h"
#include "render/screen_output.h"
#include "render/terminal_families.h"

namespace bbs {
namespace {

// A size with a zero in it counts as unknown and gets the default, as does output that is no
// terminal. Only rows and columns change here, so a caller that needs a redraw must reset the rest
// of `shown` itself.
void read_size(HostTerminal& host) {
  winsize size{};
  TerminalShown& shown = host.core.shown;
  if (host.output_is_terminal && ioctl(host.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    shown.rows = size.ws_row;
    shown.columns = size.ws_col;
  } else {
    shown.rows = kRows;
    shown.columns = kColumns;
  }
}

// The one wait as the host makes it: until `deadline`, the keyboard watched for bytes to take
// (all the time on a terminal; redirected input only when `for_key`), and the output watched
// while bytes are pending. What it finds to read or room to write is dealt with here; the
// caller sees whether a signal or the deadline came.
WokenBy wait_on_terminal(HostTerminal& host, std::optional<Nanoseconds> deadline, bool for_key) {
  HostCore& core = host.core;
  const WokenBy woken = wait_with_output(
      core.output, core.clock,
      WaitFor{.input_fd = keyboard_input_to_watch(host.keyboard, core.keys, for_key),
              .deadline = deadline});
  // Stamped with the clock as read after the wait, not before: the sleep may have been long, and
  // keys are told apart by their bytes' arrival times.
  if (woken.input) take_typed_bytes(host.keyboard, core.keys, core.clock.now());
  release_held_update(core);
  return woken;
}

// A door's caller has hung up: the input has ended, or the terminal's hang-up signal came.
bool door_caller_hung_up(const HostTerminal& host) {
  // Without a door's caller, the end of input only means that no more keys come, and SIGHUP ends
  // the show as a termination signal.
  return host.door_caller && (host.core.keys.at_end || pending_termination_signal() == SIGHUP);
}

HostEvent terminate_by(int signal_number) {
  return HostEvent{HostEvent::Kind::terminate, signal_number};
}

}  // namespace

HostTerminal::HostTerminal() {
  // Both callbacks hold `this`, so the host must stay at the address where it was constructed.
  core.wait = [this](std::optional<Nanoseconds> deadline, bool for_key) {
    return wait_on_terminal(*this, deadline, for_key);
  };
  core.queue = [this](std::string_view bytes) {
    queue_output(core.output, bytes, core.clock.now());
  };
}

bool host_take_over(HostTerminal& host, int input_fd, int output_fd,
                    std::optional<TerminalProfile> profile) {
  HostCore& core = host.core;
  start_host(core, output_fd);
  host.output_fd = output_fd;
  host.output_is_terminal = isatty(output_fd) == 1;
  host.keyboard.fd = input_fd;
  host.keyboard.is_terminal = isatty(input_fd) == 1;
  host.keyboard.reads_ahead = host.keyboard.is_terminal;
  core.keys.one_key_per_byte = !host.keyboard.is_terminal;
  // Redirected input has no modes to change and counts as raw. A failure does not stop the
  // take-over: the steps below still run, and the caller learns of it from the result.
  const bool raw = !host.keyboard.is_terminal || take_over_tty(input_fd, host.keyboard_modes);
  read_size(host);
  finish_take_over(core, profile.value_or(local_terminal_profile(
                             core.forced_terminal_type ? core.forced_terminal_type->c_str()
                                                       : std::getenv("TERM"),
                             std::getenv("COLORTERM"), core.forced_charset)));
  return raw;
}

TerminalProfile local_terminal_profile(const char* terminal_type, const char* colorterm,
                                       std::optional<CharacterSet> charset) {
  const std::string_view type = terminal_type != nullptr ? terminal_type : "";
  TerminalProfile profile = profile_for_terminal_type(type, charset, UnknownType::xterm_kin);
  // The environment can only raise the colours to truecolor; any other answer leaves what the
  // terminal type gave.
  if (capabilities_of(profile.family).colour_modes &&
      colour_mode_from_environment(colorterm, terminal_type) == ColourMode::truecolor) {
    profile.colours = ColourMode::truecolor;
  }
  return profile;
}

SendResult HostTerminal::show(const ScreenRequest& request) {
  if (core.output.gone) return SendResult::gone;
  return show_update(core, request);
}

SendResult HostTerminal::bell() {
  if (core.output.gone) return SendResult::gone;
  return send_bytes(core, "\a");
}

SendResult HostTerminal::finish_showing() {
  if (core.output.gone) return SendResult::gone;
  return finish_updates(core);
}

Nanoseconds HostTerminal::now() const {
  return core.clock.now();
}

bool HostTerminal::sleep_until(Nanoseconds deadline) {
  for (;;) {
    // Typed keys and room to write also end a wait, so it is repeated with the same absolute
    // deadline, which keeps the pause from growing. If a signal and the deadline come together,
    // the signal wins.
    const WokenBy woken = wait_on_terminal(*this, deadline, false);
    if (woken.signal || door_caller_hung_up(*this)) return false;
    if (woken.deadline) return true;
  }
}

KeyRead HostTerminal::read_key(int timeout_ms, Keystroke& key) {
  if (door_caller_hung_up(*this)) return KeyRead::interrupted;  // handle_events() ends the call
  return wait_for_key(
      core.keys, core.idle, core.clock, timeout_ms, key, [&](std::optional<Nanoseconds> deadline) {
        return wait_on_terminal(*this, deadline, true).signal || door_caller_hung_up(*this);
      });
}

bool HostTerminal::key_waiting() {
  // What is there now, unless keys are decoded already: a wait whose deadline has come looks
  // without sleeping.
  if (core.keys.queue.empty() && keyboard_input_to_watch(keyboard, core.keys, true) >= 0) {
    wait_on_terminal(*this, core.clock.now(), true);
  }
  // The clock is read again, so `now` is not earlier than the stamps of bytes just taken. Without
  // `bbs::` the name would find this member function instead.
  return bbs::key_waiting(core.keys, core.clock.now());
}

void HostTerminal::discard_pending_keys() {
  discard_keys(core.keys);
  discard_unread_input(keyboard);
}

bool HostTerminal::interactive() const {
  return door_caller || (keyboard.is_terminal && output_is_terminal);
}

HostEvent HostTerminal::handle_events(int cursor_row, int cursor_column) {
  // Tested before the termination signals: a door caller's SIGHUP is pending there too, and would
  // otherwise be reported as terminate instead of gone.
  if (door_caller_hung_up(*this)) {
    lose_output(core.output);
    return HostEvent{HostEvent::Kind::gone};
  }
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return terminate_by(signal_number);
  }
  if (core.idle.expired) return HostEvent{HostEvent::Kind::gone};
  HostEvent event;
  if (take_resize_request()) {
    read_size(*this);
    core.shown.valid = false;
    event.kind = HostEvent::Kind::redraw;
  }
  if (take_stop_request()) {
    // At once: what the show had still to send is drawn again on continue.
    give_back_terminal(cursor_row, cursor_column, false);
    stop_until_continued();
    core.given_back = false;
    const bool raw = !keyboard.is_terminal || take_over_tty(keyboard.fd, keyboard_modes);
    // The window may have changed size while the process was stopped. Of what was shown only this
    // size is kept, since other programs may have written on the screen meanwhile.
    read_size(*this);
    core.shown = TerminalShown{.rows = core.shown.rows, .columns = core.shown.columns};
    core.queue(give_back_cut_short ? take_over_again_sequence(core.profile.family)
                                   : take_over_sequence(core.profile.family));
    event.kind = raw ? HostEvent::Kind::redraw : HostEvent::Kind::keyboard_not_raw;
  }
  // Asked a second time because a signal may have arrived during the give-back or the stop; it
  // then outranks the redraw.
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return terminate_by(signal_number);
  }
  return event;
}

void HostTerminal::give_back(int cursor_row, int cursor_column) {
  give_back_terminal(cursor_row, cursor_column, true);
}

void HostTerminal::give_back_terminal(int cursor_row, int cursor_column, bool updates_first) {
  if (!begin_give_back(core)) return;
  // Written after a hang-up too: the terminal may still be there, and where it is gone the
  // write fails at once.
  if (!core.output.gone) {
    // Output that turns out to be gone does not count as cut short: the flag means a terminal that
    // is still there but did not take everything.
    give_back_cut_short =
        !send_give_back(core, cursor_row, cursor_column, updates_first) && !core.output.gone;
  }
  // Done whether or not the bytes went out, so that no leftover of the show follows the give-back.
  discard_pending(core.output);
  core.held = HeldUpdate{};
  give_back_tty(keyboard.fd, keyboard_modes);
  // Runs after a stop's give-back as well, not just at the end of the show.
  if (after_give_back) after_give_back();
}

void HostTerminal::tell_operator(std::string_view line) {
  if (notes_to_system_log) {
    log_note(line);
    return;
  }
  if (give_back_cut_short && isatty(error_fd) == 1) return;
  if (is_terminal_or_file(error_fd)) write_error_line(error_fd, line);
}

}  // namespace bbs
