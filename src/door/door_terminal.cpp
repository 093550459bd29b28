/*
 * Maps the drop file's emulation and time left, with the sysop's options, to a terminal profile
 * and a key wait.
 */
#include "door/door_terminal.h"

#include <algorithm>
#include <climits>

namespace bbs {

TerminalProfile door_profile(DoorEmulation emulation, std::optional<CharacterSet> charset,
                             const std::optional<std::string>& terminal_type) {
  if (terminal_type) return profile_for_terminal_type(*terminal_type, charset);
  switch (emulation) {
    case DoorEmulation::ascii:
      return profile_for_terminal_type("dumb", charset);
    case DoorEmulation::avatar:
      return profile_for_terminal_type("avatar", charset);
    default:
      return profile_for_terminal_type("ansi-bbs", charset);
  }
}

std::chrono::seconds door_key_wait_seconds(std::chrono::seconds idle_limit,
                                           std::chrono::minutes minutes_left) {
  using std::chrono::seconds;
  // For example, 2 minutes left and an idle limit of 300 s give 120 s; with an idle limit of 0 the
  // time left alone counts.
  const seconds time_left = std::max<seconds>(seconds(1), minutes_left);
  const seconds limit = idle_limit > seconds(0) ? std::min(idle_limit, time_left) : time_left;
  // A drop file may give 999,999,999 minutes, about 60 billion seconds, and run_door casts the
  // result to int.
  return std::min(limit, seconds(INT_MAX));
}

}  // namespace bbs
