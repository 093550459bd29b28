// The key buffer: the bytes a host has taken from its input and not yet decoded, each with the
// moment it arrived, and the decoder that turns them into keystrokes when the prompt asks. Any
// host fills it (a terminal's keyboard, a telnet connection's keystroke bytes, a pipe); it does
// no I/O. The keys are decoded by those arrival times, so a key reads the same however long the
// show made it wait, and the start of a key that nothing followed in time is a key of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "host/event_wait.h"
#include "keys/key_decoder.h"
#include "keys/keystroke.h"

namespace bbs {

// How long the rest of a key may take to follow its first bytes. A terminal sends a key's
// sequence in one write, so the rest comes at once (over SSH within a round trip); a lone Esc
// is one that no byte follows within this time.
inline constexpr Nanoseconds kRestOfKeyWait{50'000'000};

// Bytes taken from the input and not yet decoded, at most this many.
inline constexpr std::size_t kTypedBytesCapacity = 1024;

struct TypedByte {
  std::uint8_t byte = 0;
  Nanoseconds arrived{0};
};

struct KeyBuffer {
  // Each byte one keystroke (redirected input of the terminal host), rather than decoded as a
  // terminal's keys.
  bool one_key_per_byte = false;
  std::deque<TypedByte> typed;  // taken from the input, not yet decoded
  // The buffer filled up: bytes left in the input's queue arrived earlier than they are read.
  bool held_back = false;
  std::deque<Keystroke> queue;  // decoded keystrokes not yet read
  bool at_end = false;          // no byte will come any more (the input ended or hung up)
  KeyDecoder decoder;           // the part of a key decoded so far
  Nanoseconds last_decoded{0};  // when the last byte the decoder took arrived
};

// How many more bytes the buffer takes.
std::size_t key_buffer_room(const KeyBuffer& keys);

// Takes as many of `bytes` as fit, as typed at `arrived`; how many it took.
std::size_t take_bytes(KeyBuffer& keys, std::span<const std::uint8_t> bytes, Nanoseconds arrived);

// Decodes the bytes taken so far; true if a keystroke is waiting. The start of a key that no
// byte has followed by `now` within kRestOfKeyWait is taken as it stands (a lone Esc is Esc).
bool key_waiting(KeyBuffer& keys, Nanoseconds now);

// When the decoder holds the start of a key: the moment its rest is overdue, when key_waiting
// will take it as it stands.
std::optional<Nanoseconds> rest_of_key_due(const KeyBuffer& keys);

// The next decoded keystroke, if key_waiting has found one.
std::optional<Keystroke> take_key(KeyBuffer& keys);

// Drops every keystroke in the buffer: decoded, or taken and not yet decoded.
void discard_keys(KeyBuffer& keys);

}  // namespace bbs
