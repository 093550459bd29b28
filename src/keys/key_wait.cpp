/*
 * Loops between decoding a key and the host's wait until there is a key, an interruption, a limit
 * reached or the end of input, which is reported only once no key is waiting.
 */
#include "keys/key_wait.h"

#include <algorithm>
#include <chrono>

namespace bbs {

KeyRead wait_for_key(KeyBuffer& keys, IdleLimit& idle, const WaitClock& clock, int timeout_ms,
                     Keystroke& key,
                     const std::function<bool(std::optional<Nanoseconds> deadline)>& wait) {
  std::optional<Nanoseconds> limit;
  if (timeout_ms >= 0) {
    limit = clock.now() + std::chrono::milliseconds(timeout_ms);
  } else if (idle.seconds > 0) {
    // An interrupted wait keeps its start, so the next one goes on with the same limit: 200 of 300
    // seconds gone leaves 100.
    if (!idle.waiting_since) idle.waiting_since = clock.now();
    limit = *idle.waiting_since + std::chrono::seconds(idle.seconds);
  }
  for (;;) {
    if (key_waiting(keys, clock.now())) {
      key = *take_key(keys);
      if (timeout_ms < 0) idle.waiting_since.reset();
      return KeyRead::key;
    }
    if (keys.at_end) return KeyRead::end_of_input;
    // The held start of a key (a lone Esc, say) is waited on only until its rest is overdue.
    std::optional<Nanoseconds> deadline = rest_of_key_due(keys);
    if (limit) deadline = deadline ? std::min(*deadline, *limit) : *limit;
    if (wait(deadline)) return KeyRead::interrupted;
    // A key that came just at the limit is still taken, on the next turn.
    if (limit && clock.now() >= *limit && !key_waiting(keys, clock.now())) {
      if (keys.at_end) return KeyRead::end_of_input;
      if (timeout_ms < 0) idle.expired = true;
      return KeyRead::interrupted;
    }
  }
}

}  // namespace bbs
