#include "terminal/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

namespace bbs {
namespace {

// Redirected input: each byte is one keystroke. Carriage return is Enter, line feed does
// nothing, and other control bytes act as their Ctrl keys.
void take_byte(Keyboard& keyboard, unsigned char byte) {
  if (byte == '\n') return;
  keyboard.queue.push_back(character_key(byte));
}

// Reads what is available (waiting up to timeout_ms for the first byte). False on a signal or
// when nothing came in time.
bool fill(Keyboard& keyboard, int timeout_ms) {
  if (keyboard.at_end) return false;
  pollfd pfd{keyboard.fd, POLLIN, 0};
  const int ready = poll(&pfd, 1, timeout_ms);
  if (ready <= 0) return false;
  unsigned char buffer[256];
  const ssize_t n = read(keyboard.fd, buffer, sizeof buffer);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return false;
    keyboard.at_end = true;
    return false;
  }
  if (n == 0) {
    keyboard.at_end = true;
    return false;
  }
  for (ssize_t i = 0; i < n; ++i) take_byte(keyboard, buffer[i]);
  return true;
}

}  // namespace

bool key_waiting(Keyboard& keyboard) {
  while (keyboard.queue.empty() && fill(keyboard, 0)) {
  }
  return !keyboard.queue.empty();
}

KeyRead read_key(Keyboard& keyboard, int timeout_ms, Keystroke& key) {
  if (keyboard.queue.empty()) {
    fill(keyboard, timeout_ms);
  }
  if (!keyboard.queue.empty()) {
    key = keyboard.queue.front();
    keyboard.queue.pop_front();
    return KeyRead::key;
  }
  return keyboard.at_end ? KeyRead::end_of_input : KeyRead::interrupted;
}

void discard_pending_keys(Keyboard& keyboard) {
  keyboard.queue.clear();
  if (keyboard.is_terminal) tcflush(keyboard.fd, TCIFLUSH);
}

}  // namespace bbs
