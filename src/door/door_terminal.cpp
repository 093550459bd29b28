#include "door/door_terminal.h"

#include <algorithm>
#include <climits>

namespace bbs {

TerminalProfile door_profile(DoorEmulation emulation, std::optional<CharacterSet> charset,
                             const std::optional<std::string>& terminal_type) {
  if (terminal_type) return profile_for_terminal_type(*terminal_type, charset);
  return profile_for_terminal_type(emulation == DoorEmulation::ascii ? "dumb" : "ansi-bbs",
                                   charset);
}

int door_key_wait_seconds(int idle_seconds, int minutes_left) {
  const long long time_left = std::max(1LL, static_cast<long long>(minutes_left) * 60);
  const long long limit =
      idle_seconds > 0 ? std::min<long long>(idle_seconds, time_left) : time_left;
  return static_cast<int>(std::min<long long>(limit, INT_MAX));
}

}  // namespace bbs
