// The keyboard: the reader that fills a key buffer from a descriptor, standard input of the
// terminal host (a terminal, or redirected input) or a pipe. On a terminal the bytes are taken as
// they are typed, whatever the program is doing; what does not fit in the buffer stays in the
// terminal's queue. Redirected input is read only when the prompt asks.
#pragma once

#include "host/event_wait.h"
#include "keys/key_buffer.h"

namespace bbs {

struct Keyboard {
  int fd = 0;
  bool is_terminal = false;  // its queue is the terminal's, flushed when keys are discarded
  // Bytes are taken as they arrive, during the show too; otherwise only when the prompt asks
  // for a key.
  bool reads_ahead = false;
};

// The descriptor the wait should watch for bytes to take, or -1: none while the buffer is full
// or the input has ended, and none for input that is not read ahead unless the prompt is asking
// for a key.
int keyboard_input_to_watch(const Keyboard& keyboard, const KeyBuffer& keys, bool prompt_asks);

// Takes in what the input holds now, as much as fits, without blocking, stamped with `now`.
// Called when the wait has found the input readable. Marks the input ended at its end of file
// or when the terminal has hung up.
void take_typed_bytes(const Keyboard& keyboard, KeyBuffer& keys, Nanoseconds now);

// Drops what the terminal holds of keys not yet taken.
void discard_unread_input(const Keyboard& keyboard);

}  // namespace bbs
