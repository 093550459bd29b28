#include "door/door_terminal.h"

#include <algorithm>
#include <climits>

namespace bbs {

std::optional<TerminalProfile> door_profile(DoorEmulation emulation,
                                            std::optional<CharacterSet> charset) {
  if (emulation == DoorEmulation::ascii) return std::nullopt;
  TerminalProfile profile{.family = TerminalFamily::ansi_bbs,
                          .characters = CharacterSet::cp437,
                          .colours = ColourMode::ansi16};
  if (charset) profile.characters = *charset;
  return profile;
}

int door_key_wait_seconds(int idle_seconds, int minutes_left) {
  const long long time_left = std::max(1LL, static_cast<long long>(minutes_left) * 60);
  const long long limit =
      idle_seconds > 0 ? std::min<long long>(idle_seconds, time_left) : time_left;
  return static_cast<int>(std::min<long long>(limit, INT_MAX));
}

}  // namespace bbs
