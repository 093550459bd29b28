// The key wait every host makes: keys from its key buffer, decoded when asked, and in between
// the host's own wait, which takes its input in. The start of a key (a lone Esc, say) is waited
// on only until its rest is overdue; a wait with no limit may end after an idle limit.
#pragma once

#include <functional>
#include <optional>

#include "host/event_wait.h"
#include "keys/key_buffer.h"
#include "keys/keystroke.h"

namespace bbs {

// How long a key wait with no limit lasts without a key before it gives up.
struct IdleLimit {
  int seconds = 0;  // 0: no limit
  // When the key wait under way began or last gave a key, while one is under way.
  std::optional<Nanoseconds> waiting_since;
  bool expired = false;  // a key wait has run out of it: the host ends
};

// Waits up to `timeout_ms` (-1: no limit but `idle`) for a key from `keys`. `wait(deadline)` is
// the host's wait until `deadline` (none: no limit); it returns true when the host needs looking
// after (a signal, its viewer gone, a new size), which ends the key wait as `interrupted`.
KeyRead wait_for_key(KeyBuffer& keys, IdleLimit& idle, const WaitClock& clock, int timeout_ms,
                     Keystroke& key,
                     const std::function<bool(std::optional<Nanoseconds> deadline)>& wait);

}  // namespace bbs
