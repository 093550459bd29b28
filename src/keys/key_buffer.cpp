#include "keys/key_buffer.h"

#include <algorithm>

namespace bbs {
namespace {

bool rest_is_overdue(const KeyBuffer& keys, Nanoseconds at) {
  return key_decoder_needs_more(keys.decoder) && at - keys.last_decoded > kRestOfKeyWait;
}

}  // namespace

std::size_t key_buffer_room(const KeyBuffer& keys) {
  return kTypedBytesCapacity - std::min(kTypedBytesCapacity, keys.typed.size());
}

std::size_t take_bytes(KeyBuffer& keys, std::span<const std::uint8_t> bytes, Nanoseconds arrived) {
  const std::size_t taken = std::min(bytes.size(), key_buffer_room(keys));
  for (const std::uint8_t byte : bytes.first(taken)) keys.typed.push_back(TypedByte{byte, arrived});
  return taken;
}

bool key_waiting(KeyBuffer& keys, Nanoseconds now) {
  while (!keys.typed.empty()) {
    const TypedByte typed = keys.typed.front();
    keys.typed.pop_front();
    if (keys.one_key_per_byte) {
      decode_redirected_bytes(std::span<const std::uint8_t>(&typed.byte, 1), keys.queue);
      continue;
    }
    // The start of a key that nothing followed in time was a key of its own.
    if (rest_is_overdue(keys, typed.arrived)) flush_key_decoder(keys.decoder, keys.queue);
    decode_keys(keys.decoder, std::span<const std::uint8_t>(&typed.byte, 1), keys.queue);
    keys.last_decoded = typed.arrived;
  }
  // Bytes held back in the input's queue come right behind: the rest is not overdue yet.
  const bool overdue = !keys.held_back && rest_is_overdue(keys, now);
  if (overdue || (keys.at_end && key_decoder_needs_more(keys.decoder))) {
    flush_key_decoder(keys.decoder, keys.queue);
  }
  return !keys.queue.empty();
}

std::optional<Nanoseconds> rest_of_key_due(const KeyBuffer& keys) {
  if (!keys.typed.empty() || keys.held_back || !key_decoder_needs_more(keys.decoder)) {
    return std::nullopt;
  }
  // Overdue once more than the short wait has passed: one nanosecond past it.
  return keys.last_decoded + kRestOfKeyWait + Nanoseconds(1);
}

std::optional<Keystroke> take_key(KeyBuffer& keys) {
  if (keys.queue.empty()) return std::nullopt;
  const Keystroke key = keys.queue.front();
  keys.queue.pop_front();
  return key;
}

void discard_keys(KeyBuffer& keys) {
  keys.queue.clear();
  keys.typed.clear();
  keys.held_back = false;
  reset_key_decoder(keys.decoder);
}

}  // namespace bbs
