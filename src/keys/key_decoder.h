// The key decoder: turns the bytes a terminal sends for its keys into keystrokes. It does no
// I/O: bytes go in, keystrokes come out, and a sequence split across reads resumes where it
// stopped. The keyboard owns the reading and the short wait that tells a lone Esc from the start
// of a sequence (see `flush_key_decoder`).
#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "keys/keystroke.h"
#include "render/terminal_profile.h"

namespace bbs {

enum class DecoderState : std::uint8_t {
  ground,          // between keys
  escape,          // after ESC: a lone Esc, an Alt prefix or the start of a sequence
  escape_escape,   // after ESC ESC: Alt on a sequence (rxvt), or an Esc and then ESC again
  sequence,        // inside CSI (ESC [) or SS3 (ESC O), up to its final byte
  linux_function,  // after ESC [ [: the Linux console's F1 to F5
  utf8,            // inside a character of several UTF-8 bytes
};

// What the decoder holds between calls: the part of a key read so far, and the kind of
// terminal the bytes come from.
struct KeyDecoder {
  TerminalFamily family = TerminalFamily::xterm;  // whose keys: its row's (terminal_families)
  CharacterSet characters = CharacterSet::utf8;   // how typed characters arrive
  DecoderState state = DecoderState::ground;
  bool alt_prefix = false;        // an extra ESC came before the sequence being read (Alt)
  std::uint8_t introducer = 0;    // '[' (CSI) or 'O' (SS3) of the sequence being read
  bool sequence_started = false;  // a byte has come after the introducer
  bool unknown = false;  // the sequence cannot be a key (private marker, odd parameter, too long)
  std::uint8_t intermediates = 0;  // intermediate bytes (0x20-0x2F) seen so far
  static constexpr int kMaxParameters = 4;
  int parameter_count = 0;              // parameters begun so far; the one being read is the last
  int parameters[kMaxParameters] = {};  // 0 where a parameter was left out
  char32_t code_point = 0;              // the UTF-8 character so far
  std::uint8_t utf8_remaining = 0;      // continuation bytes still to come
  char32_t utf8_minimum = 0;            // the smallest code point its length may carry
};

enum class DecodeStatus : std::uint8_t {
  complete,   // every byte so far has been turned into keystrokes (or dropped)
  need_more,  // the last bytes begin a key that later bytes may finish
};

// A decoder between keys for the keys and typed characters of a terminal of `profile`.
KeyDecoder key_decoder_for(const TerminalProfile& profile);

// Decodes `bytes`, appending the keystrokes they finish to `out` in order.
DecodeStatus decode_keys(KeyDecoder& decoder, std::span<const std::uint8_t> bytes,
                         std::deque<Keystroke>& out);

// True while the decoder holds the start of a key that more bytes may finish.
bool key_decoder_needs_more(const KeyDecoder& decoder);

// Drops what was read of an unfinished key; the family and character set stay.
void reset_key_decoder(KeyDecoder& decoder);

// The short wait for the rest of a key has run out. A lone ESC becomes the Esc key
// (`character_key(27)`); ESC [ and ESC O become Alt+[ and Alt+O; any other unfinished sequence
// or character is dropped. The decoder is back between keys, so a byte that comes later
// starts a key of its own.
void flush_key_decoder(KeyDecoder& decoder, std::deque<Keystroke>& out);

// Redirected input comes from no terminal: each byte is one keystroke, never part of a key's
// sequence. Carriage return is Enter, line feed gives no keystroke, and the other control bytes
// act as their Ctrl keys. Appends the keystrokes of `bytes` to `out` in order.
void decode_redirected_bytes(std::span<const std::uint8_t> bytes, std::deque<Keystroke>& out);

}  // namespace bbs
