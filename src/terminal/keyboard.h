// The keyboard: keystrokes read from standard input. Keys typed while the show runs wait in the
// terminal's own queue, in order, until the prompt reads them; nothing reads them earlier.
#pragma once

#include <deque>

#include "terminal/key_decoder.h"
#include "terminal/keystroke.h"

namespace bbs {

struct Keyboard {
  int fd = 0;
  bool is_terminal = false;     // a terminal: bytes are decoded; otherwise each byte is a key
  std::deque<Keystroke> queue;  // decoded keystrokes not yet read
  bool at_end = false;          // redirected input is exhausted (or the terminal hung up)
  KeyDecoder decoder;           // the part of a key read so far from a terminal
};

// Takes in what the input holds now, without blocking; true if a keystroke is waiting.
bool key_waiting(Keyboard& keyboard);

// Waits up to `timeout_ms` (-1: no limit) for a keystroke. Returns `interrupted` when the time
// runs out or a signal arrives, so the caller can look after the terminal and call again, and
// `end_of_input` once the input is exhausted or the terminal has hung up. When the bytes read
// so far begin a key (a lone Esc, say), it waits a short while more for the rest.
KeyRead read_key(Keyboard& keyboard, int timeout_ms, Keystroke& key);

// Drops every keystroke typed so far, queued here or still in the terminal.
void discard_pending_keys(Keyboard& keyboard);

}  // namespace bbs
