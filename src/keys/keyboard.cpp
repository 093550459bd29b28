#include "keys/keyboard.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace bbs {
namespace {

// Bytes are still queued in the input behind the ones just read.
bool more_queued(int fd) {
  int queued = 0;
  return ioctl(fd, FIONREAD, &queued) == 0 && queued > 0;
}

}  // namespace

int keyboard_input_to_watch(const Keyboard& keyboard, const KeyBuffer& keys, bool prompt_asks) {
  if (keys.at_end || key_buffer_room(keys) == 0) return -1;
  return keyboard.reads_ahead || prompt_asks ? keyboard.fd : -1;
}

void take_typed_bytes(const Keyboard& keyboard, KeyBuffer& keys, Nanoseconds now) {
  const std::size_t room = key_buffer_room(keys);
  if (keys.at_end || room == 0) return;
  std::uint8_t buffer[kTypedBytesCapacity];
  const ssize_t n = read(keyboard.fd, buffer, room);
  if (n < 0) {
    // Nothing there after all (another reader took it, or the input is non-blocking and the
    // wait woke for something else), or a signal: the wait comes round again.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return;
    keys.at_end = true;  // EIO and the like: the terminal has hung up
    return;
  }
  if (n == 0) {
    keys.at_end = true;
    return;
  }
  // Bytes that waited in the input's queue while the buffer was full came right behind the ones
  // before them, as far as anyone can tell.
  Nanoseconds arrived = now;
  if (keys.held_back) arrived = keys.typed.empty() ? keys.last_decoded : keys.typed.back().arrived;
  keys.held_back = static_cast<std::size_t>(n) == room && more_queued(keyboard.fd);
  take_bytes(keys, std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), arrived);
}

void discard_unread_input(const Keyboard& keyboard) {
  if (keyboard.is_terminal) tcflush(keyboard.fd, TCIFLUSH);
}

}  // namespace bbs
