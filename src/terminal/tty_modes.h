// The keyboard's terminal modes: taken over at start (no echo, no line buffering, no signal
// keys, no flow control) and given back exactly as they were.
#pragma once

#include <termios.h>

namespace bbs {

struct TtyModes {
  bool saved = false;
  termios as_found{};  // the modes before the take-over
};

// Saves the modes of the terminal on `fd` and switches it to raw input. False if `fd` is no
// terminal or its modes cannot be changed.
bool take_over_tty(int fd, TtyModes& modes);

// Restores the saved modes; does nothing if none were saved. Safe to call more than once.
void give_back_tty(int fd, const TtyModes& modes);

}  // namespace bbs
