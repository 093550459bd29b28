// Fuzzes the key decoder with arbitrary terminal input. Besides crashes and undefined
// behaviour it checks that
//   - a read split anywhere, or fed one byte at a time, gives the same keystrokes;
//   - no control keystroke comes out that the input did not hold as a control byte of its own;
//   - a whole CSI or SS3 sequence built from the input gives no character at all, and the key
//     typed after it comes out intact.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using bbs::Key;
using bbs::Keystroke;

void require(bool condition) {
  if (!condition) std::abort();
}

std::deque<Keystroke> decode_in_pieces(std::span<const std::uint8_t> bytes, std::size_t split) {
  bbs::KeyDecoder decoder;
  std::deque<Keystroke> keys;
  bbs::decode_keys(decoder, bytes.first(split), keys);
  bbs::decode_keys(decoder, bytes.subspan(split), keys);
  bbs::flush_key_decoder(decoder, keys);
  return keys;
}

std::deque<Keystroke> decode_byte_by_byte(std::span<const std::uint8_t> bytes) {
  bbs::KeyDecoder decoder;
  std::deque<Keystroke> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bbs::decode_keys(decoder, bytes.subspan(i, 1), keys);
  bbs::flush_key_decoder(decoder, keys);
  return keys;
}

// Every control keystroke stands for a control byte of the input: 127 and 8 are both
// Backspace (8), byte 0 is Ctrl+2, and a lone Esc may come from the flush at the end.
void check_controls_come_from_input(std::span<const std::uint8_t> bytes,
                                    const std::deque<Keystroke>& keys) {
  int typed[32] = {};
  for (const std::uint8_t byte : bytes) {
    if (byte < 32) ++typed[byte];
    if (byte == 0x7F) ++typed[8];
  }
  int emitted[32] = {};
  for (const Keystroke& key : keys) {
    if (key.key == Key::character && key.character < 32) ++emitted[key.character];
    if (key.key == Key::ctrl_2) ++emitted[0];
    require(!(key.key == Key::character && key.character == 0x7F));
  }
  for (int c = 0; c < 32; ++c) require(emitted[c] <= typed[c]);
}

// ESC [ or ESC O (with an Alt ESC before it or not), parameter and intermediate bytes from the
// input, a final byte, then 'x'. '$' is left out: it ends rxvt's Shift forms.
void check_whole_sequence(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return;
  const std::uint8_t choice = bytes[0];
  const std::uint8_t introducer = (choice & 1) != 0 ? 'O' : '[';
  std::vector<std::uint8_t> sequence;
  if ((choice & 2) != 0) sequence.push_back(0x1B);
  sequence.push_back(0x1B);
  sequence.push_back(introducer);
  const std::span<const std::uint8_t> body = bytes.subspan(2);
  for (const std::uint8_t byte : body) {
    const std::uint8_t mapped = static_cast<std::uint8_t>(0x20 + byte % 0x20);
    sequence.push_back(mapped == '$' ? '#' : mapped);
  }
  std::uint8_t final = static_cast<std::uint8_t>(0x40 + bytes[1] % 0x3F);
  if (body.empty() && introducer == '[' && final == '[') final = ']';  // ESC [ [ is not whole
  sequence.push_back(final);
  sequence.push_back('x');

  bbs::KeyDecoder decoder;
  std::deque<Keystroke> keys;
  require(bbs::decode_keys(decoder, sequence, keys) == bbs::DecodeStatus::complete);
  require(!keys.empty() && keys.back() == bbs::character_key('x'));
  keys.pop_back();
  require(keys.size() <= 1);
  for (const Keystroke& key : keys) require(key.key != Key::character);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::deque<Keystroke> whole = decode_in_pieces(bytes, size);
  require(decode_byte_by_byte(bytes) == whole);
  if (size > 0) require(decode_in_pieces(bytes, data[0] % (size + 1)) == whole);
  check_controls_come_from_input(bytes, whole);
  check_whole_sequence(bytes);
  return 0;
}
