#include "terminal/keyboard.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace bbs {
namespace {

// The input is exhausted: once the bytes taken before are decoded, what the decoder holds of a
// key is taken as it stands.
void end_input(Keyboard& keyboard) {
  keyboard.at_end = true;
}

// Bytes are still queued in the terminal behind the ones just read.
bool more_queued(int fd) {
  int queued = 0;
  return ioctl(fd, FIONREAD, &queued) == 0 && queued > 0;
}

bool rest_is_overdue(const Keyboard& keyboard, Nanoseconds at) {
  return key_decoder_needs_more(keyboard.decoder) && at - keyboard.last_decoded > kRestOfKeyWait;
}

}  // namespace

int keyboard_input_to_watch(const Keyboard& keyboard, bool prompt_asks) {
  if (keyboard.at_end || keyboard.typed.size() >= kTypedBytesCapacity) return -1;
  return keyboard.reads_ahead || prompt_asks ? keyboard.fd : -1;
}

void take_bytes(Keyboard& keyboard, std::span<const std::uint8_t> bytes, Nanoseconds arrived) {
  for (const std::uint8_t byte : bytes) keyboard.typed.push_back(TypedByte{byte, arrived});
}

void take_typed_bytes(Keyboard& keyboard, Nanoseconds now) {
  const std::size_t room =
      kTypedBytesCapacity - std::min(kTypedBytesCapacity, keyboard.typed.size());
  if (keyboard.at_end || room == 0) return;
  std::uint8_t buffer[kTypedBytesCapacity];
  const ssize_t n = read(keyboard.fd, buffer, room);
  if (n < 0) {
    // Nothing there after all (another reader took it, or the input is non-blocking and the
    // wait woke for something else), or a signal: the wait comes round again.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return;
    end_input(keyboard);  // EIO and the like: the terminal has hung up
    return;
  }
  if (n == 0) {
    end_input(keyboard);
    return;
  }
  // Bytes that waited in the terminal's queue while the buffer was full came right behind the
  // ones before them, as far as anyone can tell.
  Nanoseconds arrived = now;
  if (keyboard.held_back) {
    arrived = keyboard.typed.empty() ? keyboard.last_decoded : keyboard.typed.back().arrived;
  }
  keyboard.held_back = static_cast<std::size_t>(n) == room && more_queued(keyboard.fd);
  take_bytes(keyboard, std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), arrived);
}

bool key_waiting(Keyboard& keyboard, Nanoseconds now) {
  while (!keyboard.typed.empty()) {
    const TypedByte typed = keyboard.typed.front();
    keyboard.typed.pop_front();
    if (!keyboard.is_terminal) {
      decode_redirected_bytes(std::span<const std::uint8_t>(&typed.byte, 1), keyboard.queue);
      continue;
    }
    // The start of a key that nothing followed in time was a key of its own.
    if (rest_is_overdue(keyboard, typed.arrived)) {
      flush_key_decoder(keyboard.decoder, keyboard.queue);
    }
    decode_keys(keyboard.decoder, std::span<const std::uint8_t>(&typed.byte, 1), keyboard.queue);
    keyboard.last_decoded = typed.arrived;
  }
  // Bytes held back in the terminal's queue come right behind: the rest is not overdue yet.
  const bool overdue = !keyboard.held_back && rest_is_overdue(keyboard, now);
  if (overdue || (keyboard.at_end && key_decoder_needs_more(keyboard.decoder))) {
    flush_key_decoder(keyboard.decoder, keyboard.queue);
  }
  return !keyboard.queue.empty();
}

std::optional<Nanoseconds> rest_of_key_due(const Keyboard& keyboard) {
  if (!keyboard.typed.empty() || keyboard.held_back || !key_decoder_needs_more(keyboard.decoder)) {
    return std::nullopt;
  }
  // Overdue once more than the short wait has passed: one nanosecond past it.
  return keyboard.last_decoded + kRestOfKeyWait + Nanoseconds(1);
}

std::optional<Keystroke> take_key(Keyboard& keyboard) {
  if (keyboard.queue.empty()) return std::nullopt;
  const Keystroke key = keyboard.queue.front();
  keyboard.queue.pop_front();
  return key;
}

void discard_pending_keys(Keyboard& keyboard) {
  keyboard.queue.clear();
  keyboard.typed.clear();
  keyboard.held_back = false;
  reset_key_decoder(keyboard.decoder);
  if (keyboard.is_terminal) tcflush(keyboard.fd, TCIFLUSH);
}

}  // namespace bbs
