// The host terminal: the terminal the program runs in shows the page through escape sequences on
// standard output, and standard input is the keyboard. Every wait is the one wait
// (host/event_wait.h): while it sleeps, for a pause's deadline, for a key or for room to
// write, it takes what is typed into the keyboard's buffer, and a signal ends it at once.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "host/host.h"
#include "host/host_core.h"
#include "keys/keyboard.h"
#include "render/terminal_profile.h"
#include "terminal/tty_modes.h"

namespace bbs {

struct HostTerminal final : Host {
  HostTerminal();

  // The clock, the output (standard output, waited for however long it takes), the profile,
  // what is shown, the keys and the idle limit.
  HostCore core;
  int output_fd = 1;
  bool output_is_terminal = false;
  Keyboard keyboard;                 // standard input
  TtyModes keyboard_modes;           // the keyboard's modes as we found them
  bool give_back_cut_short = false;  // the terminal did not take all of the last give-back
  int error_fd = 2;                  // standard error, where a note goes
  // Standard error is a caller's terminal (a door's connection, an SSH caller's with --served): a
  // note, which names the board's files, goes to the system log instead.
  bool notes_to_system_log = false;
  // A door's caller, whom the BBS put on standard input and output (a pty, pipes, a socket): the
  // input's end or a hang-up signal is the caller gone (status 1, nothing more written), seen at
  // once whatever the show is doing, and the caller answers the key waits whatever the
  // descriptors are.
  bool door_caller = false;
  // Called at the end of each give-back (a door leaves its call's line in the system log).
  std::function<void()> after_give_back;

  // Brings the terminal up to date with `request`: one write when the terminal has room.
  SendResult show(const ScreenRequest& request) override;
  SendResult bell() override;
  SendResult finish_showing() override;
  Nanoseconds now() const override;
  // Keys typed meanwhile are taken into the keyboard's buffer; only a signal ends it early.
  bool sleep_until(Nanoseconds deadline) override;
  // A wait with no limit ends, the terminal to be given back, after the idle limit.
  KeyRead read_key(int timeout_ms, Keystroke& key) override;
  bool key_waiting() override;
  // Also what the terminal holds of keys not yet read.
  void discard_pending_keys() override;
  // Standard input and standard output are both terminals, or a door's caller is on them.
  bool interactive() const override;
  // A resize reads the size again, everything to be redrawn; a stop gives the terminal back,
  // stops the process and takes the terminal over again on continue, to be redrawn (or, when
  // the keyboard's modes cannot be made raw again, to end with the error report); a
  // termination signal (any signal whose default action would end the process) asks to
  // terminate; a key wait idle for too long ends as gone.
  HostEvent handle_events(int cursor_row, int cursor_column) override;
  // What is still pending, then the give-back bytes (default colours, the cursor shown in its
  // default shape at the given place, metaSendsEscape as the user had it), all within
  // kGiveBackBound; then the keyboard's modes restored, in every case. After a hang-up too: a
  // terminal still there takes it, one gone fails the write at once.
  void give_back(int cursor_row, int cursor_column) override;
  // The give-back, after every update is out when `updates_first` (at the show's end).
  void give_back_terminal(int cursor_row, int cursor_column, bool updates_first);
  // On standard error, after the program's name, when that is a terminal or a regular file (a
  // person reads it, or it is kept as a log), never into a pipe or a socket that may carry
  // something else; not on a terminal once the give-back found it taking nothing (the note would
  // wait on it for good). Given back first, a note on the terminal the show used stands below the
  // show's last line. To the system log alone when `notes_to_system_log`.
  void tell_operator(std::string_view line) override;
};

// Takes the terminal over: raw keyboard (when standard input is a terminal), signal handlers,
// the terminal's profile (`profile` when given, as a door's drop file says it, else
// `local_terminal_profile` from TERM or --terminal), the terminal's size. False if the keyboard
// is a terminal whose modes cannot be made raw: Enter would never end a line.
[[nodiscard]] bool host_take_over(HostTerminal& host, int input_fd, int output_fd,
                                  std::optional<TerminalProfile> profile = std::nullopt);

// The profile of a local terminal: from `terminal_type` (TERM, or --terminal) by the lists of
// `profile_for_terminal_type`, an unknown type being an xterm kin; for the xterm family true
// colour where `colorterm` says so; `charset` replacing the character set.
TerminalProfile local_terminal_profile(const char* terminal_type, const char* colorterm,
                                       std::optional<CharacterSet> charset);

}  // namespace bbs
