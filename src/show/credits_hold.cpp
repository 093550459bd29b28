#include "show/credits_hold.h"

#include <chrono>

#include "console/program_end.h"

namespace bbs {

void end_show_holding_credits(TextConsole& console) {
  present(console);
  Host& host = console.host;
  host.discard_pending_keys();
  // The hold counts from when the credits have reached the caller: on a slow link that is
  // seconds after they were sent. A key pressed meanwhile ends it at once.
  while (host.finish_showing() == SendResult::interrupted) handle_host_events(console);
  const Nanoseconds until = time_now(console) + kCreditsHold;
  for (;;) {
    const Nanoseconds left = until - time_now(console);
    if (left <= Nanoseconds(0)) break;
    Keystroke key;
    const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(left);
    const KeyRead read = host.read_key(static_cast<int>(timeout.count()), key);
    if (read != KeyRead::interrupted) break;  // a key, or no more keys will come
    handle_host_events(console);
  }
  end_program(console);
}

}  // namespace bbs
