// The keyboard: keystrokes from standard input. On a terminal the bytes are taken as they are
// typed, whatever the program is doing, into a bounded buffer of the program's own, each byte
// with the moment it arrived; what does not fit stays in the terminal's queue. They are decoded
// into keystrokes only when the prompt asks for keys, by those arrival times, so a key reads
// the same however long the show made it wait. Redirected input is read only when the prompt
// asks, each byte one keystroke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "terminal/event_wait.h"
#include "terminal/key_decoder.h"
#include "terminal/keystroke.h"

namespace bbs {

// How long the rest of a key may take to follow its first bytes. A terminal sends a key's
// sequence in one write, so the rest comes at once (over SSH within a round trip); a lone Esc
// is one that no byte follows within this time.
inline constexpr Nanoseconds kRestOfKeyWait{50'000'000};

// Bytes taken from the terminal and not yet decoded, at most this many.
inline constexpr std::size_t kTypedBytesCapacity = 1024;

struct TypedByte {
  std::uint8_t byte = 0;
  Nanoseconds arrived{0};
};

struct Keyboard {
  int fd = 0;
  bool is_terminal = false;  // a terminal: bytes are decoded; otherwise each byte is a key
  // Bytes are taken as they arrive, during the show too (a terminal); otherwise only when the
  // prompt asks for a key.
  bool reads_ahead = false;
  std::deque<TypedByte> typed;  // taken from the input, not yet decoded
  // The buffer filled up: bytes left in the terminal's queue arrived earlier than they are read.
  bool held_back = false;
  std::deque<Keystroke> queue;  // decoded keystrokes not yet read
  bool at_end = false;          // redirected input is exhausted (or the terminal hung up)
  KeyDecoder decoder;           // the part of a key decoded so far
  Nanoseconds last_decoded{0};  // when the last byte the decoder took arrived
};

// The descriptor the wait should watch for bytes to take, or -1: none while the buffer is full
// or the input has ended, and none for redirected input unless the prompt is asking for a key.
int keyboard_input_to_watch(const Keyboard& keyboard, bool prompt_asks);

// Takes in what the input holds now, as much as fits, without blocking, stamped with `now`.
// Called when the wait has found the input readable. Marks the input ended at its end of file
// or when the terminal has hung up.
void take_typed_bytes(Keyboard& keyboard, Nanoseconds now);

// Takes `bytes` as typed at `arrived` (what take_typed_bytes does once it has read them).
void take_bytes(Keyboard& keyboard, std::span<const std::uint8_t> bytes, Nanoseconds arrived);

// Decodes the bytes taken so far; true if a keystroke is waiting. The start of a key that no
// byte has followed by `now` within kRestOfKeyWait is taken as it stands (a lone Esc is Esc).
bool key_waiting(Keyboard& keyboard, Nanoseconds now);

// When the decoder holds the start of a key: the moment its rest is overdue, when key_waiting
// will take it as it stands.
std::optional<Nanoseconds> rest_of_key_due(const Keyboard& keyboard);

// The next decoded keystroke, if key_waiting has found one.
std::optional<Keystroke> take_key(Keyboard& keyboard);

// Drops every keystroke typed so far: decoded, taken, or still in the terminal.
void discard_pending_keys(Keyboard& keyboard);

}  // namespace bbs
