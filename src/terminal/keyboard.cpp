#include "terminal/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <span>

#include "terminal/signals.h"

namespace bbs {
namespace {

// How long the rest of a key may take to follow its first bytes. A terminal sends a key's
// sequence in one write, so the rest comes at once (over SSH within a round trip); a lone Esc
// is one that nothing follows within this time.
constexpr int kRestOfKeyWaitMs = 50;

enum class Fill { bytes, nothing, interrupted, ended };

// The input is exhausted: what the decoder holds of a key is taken as it stands.
Fill end_input(Keyboard& keyboard) {
  keyboard.at_end = true;
  flush_key_decoder(keyboard.decoder, keyboard.queue);
  return Fill::ended;
}

// Reads what is available (waiting up to timeout_ms for the first byte) and turns it into
// keystrokes. A wait that blocks also ends for a signal recorded before it began, so one that
// arrives while the program is busy just before the wait is acted on at once.
Fill fill(Keyboard& keyboard, int timeout_ms) {
  if (keyboard.at_end) return Fill::ended;
  pollfd pfds[2] = {{keyboard.fd, POLLIN, 0},
                    {timeout_ms != 0 ? signal_arrival_fd() : -1, POLLIN, 0}};
  const int ready = poll(pfds, 2, timeout_ms);
  if (ready < 0) return Fill::interrupted;
  if (ready == 0) return Fill::nothing;
  if (pfds[1].revents != 0) {
    clear_signal_arrivals();
    return Fill::interrupted;
  }
  std::uint8_t buffer[256];
  const ssize_t n = read(keyboard.fd, buffer, sizeof buffer);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return Fill::interrupted;
    return end_input(keyboard);  // EIO and the like: the terminal has hung up
  }
  if (n == 0) return end_input(keyboard);
  const std::span<const std::uint8_t> bytes(buffer, static_cast<std::size_t>(n));
  if (keyboard.is_terminal) {
    decode_keys(keyboard.decoder, bytes, keyboard.queue);
  } else {
    decode_redirected_bytes(bytes, keyboard.queue);
  }
  return Fill::bytes;
}

// Milliseconds left until `deadline` for poll (never negative), or -1 for no limit.
int milliseconds_left(const std::chrono::steady_clock::time_point* deadline) {
  if (deadline == nullptr) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool key_waiting(Keyboard& keyboard) {
  while (keyboard.queue.empty() && fill(keyboard, 0) == Fill::bytes) {
  }
  return !keyboard.queue.empty();
}

KeyRead read_key(Keyboard& keyboard, int timeout_ms, Keystroke& key) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto* limit = timeout_ms >= 0 ? &deadline : nullptr;
  while (keyboard.queue.empty()) {
    if (key_decoder_needs_more(keyboard.decoder)) {
      // The start of a key is held: give the rest a short while, then take it as it stands.
      const Fill rest = fill(keyboard, kRestOfKeyWaitMs);
      if (rest == Fill::nothing) flush_key_decoder(keyboard.decoder, keyboard.queue);
      if (rest == Fill::interrupted || rest == Fill::ended) break;
      continue;
    }
    // Bytes that make no keystroke (an unknown sequence) do not end the wait.
    if (fill(keyboard, milliseconds_left(limit)) != Fill::bytes) break;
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
  reset_key_decoder(keyboard.decoder);
  if (keyboard.is_terminal) tcflush(keyboard.fd, TCIFLUSH);
}

}  // namespace bbs
