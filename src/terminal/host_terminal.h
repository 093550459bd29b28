// The host terminal that stands in for the text display and the keyboard: standard output shows
// the page through escape sequences, standard input is the keyboard.
#pragma once

#include <string>

#include "terminal/keyboard.h"
#include "terminal/screen_output.h"
#include "terminal/tty_modes.h"

namespace bbs {

struct HostTerminal {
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
};

// Takes the terminal over: raw keyboard (when standard input is a terminal), signal handlers,
// the colour mode from the environment, the terminal's size.
void host_take_over(HostTerminal& host, int input_fd, int output_fd);

// Brings the terminal up to date with `request` in one write. False if the terminal is gone.
bool host_show(HostTerminal& host, const ScreenRequest& request);

// Sends the bell, after whatever update came before it. False if the terminal is gone.
bool host_bell(HostTerminal& host);

// What the host asks of the program after a signal.
enum class HostEvent { none, redraw, terminate };

// Acts on the signals received since the last call: a resize (size read again, everything to be
// redrawn), a stop (terminal given back, process stopped, taken over again on continue, to be
// redrawn). Returns `terminate` when a termination signal has arrived.
HostEvent host_service(HostTerminal& host, int cursor_row, int cursor_column);

// Gives the terminal back: default colours, the cursor shown in its default shape at the given
// position, the private modes reset, the keyboard's modes restored. Writes nothing when the
// terminal is gone. Safe to call more than once.
void host_give_back(HostTerminal& host, int cursor_row, int cursor_column);

}  // namespace bbs
