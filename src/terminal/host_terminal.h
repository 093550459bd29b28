// The host terminal: the terminal the program runs in shows the page through escape sequences on
// standard output, and standard input is the keyboard.
#pragma once

#include <string>
#include <string_view>

#include "terminal/host.h"
#include "terminal/keyboard.h"
#include "terminal/screen_output.h"
#include "terminal/tty_modes.h"

namespace bbs {

struct HostTerminal final : Host {
  int output_fd = 1;
  bool output_is_terminal = false;
  ColourMode colour_mode = ColourMode::ansi16;
  TerminalShown shown;      // what the terminal shows now
  Keyboard keyboard;        // standard input
  TtyModes keyboard_modes;  // the keyboard's modes as we found them
  bool taken_over = false;
  bool given_back = false;
  bool output_gone = false;  // a write failed: the terminal has gone away
  std::string pending;       // bytes built for the next write
  int error_fd = 2;          // standard error, where a note goes

  // Brings the terminal up to date with `request` in one write.
  bool show(const ScreenRequest& request) override;
  bool bell() override;
  KeyRead read_key(int timeout_ms, Keystroke& key) override;
  bool key_waiting() override;
  // Also what the terminal holds of keys not yet read.
  void discard_pending_keys() override;
  // Standard input and standard output are both terminals.
  bool interactive() const override;
  // A resize reads the size again, everything to be redrawn; a stop gives the terminal back,
  // stops the process and takes the terminal over again on continue, to be redrawn; a
  // termination signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) asks to terminate.
  HostEvent service(int cursor_row, int cursor_column) override;
  // Default colours, the cursor shown in its default shape, the private modes reset, the
  // keyboard's modes restored. After a hang-up nothing is written.
  void give_back(int cursor_row, int cursor_column) override;
  // On standard error, after the program's name, when that is a terminal or a regular file (a
  // person reads it, or it is kept as a log), never into a pipe or a socket that may carry
  // something else. Given back first, a note on the terminal the show used stands below the
  // show's last line.
  void note(std::string_view line) override;
};

// Takes the terminal over: raw keyboard (when standard input is a terminal), signal handlers,
// the colour mode from the environment, the terminal's size.
void host_take_over(HostTerminal& host, int input_fd, int output_fd);

}  // namespace bbs
