// The show played as a door: the BBS's drop file read, the caller's connection found (the
// call's inherited socket, or standard input and output), the show played to it, the credits
// held, the end.
#pragma once

#include <optional>
#include <string>

#include "ad/advertisement.h"
#include "render/terminal_profile.h"

namespace bbs {

struct DoorRequest {
  std::string drop_file;            // --door FILE
  std::optional<int> idle_seconds;  // --idle
  std::optional<CharacterSet> charset;
  std::optional<std::string> terminal_type;  // --terminal
  bool input_closed = false;  // the program was started with standard input or output closed
  bool output_closed = false;
  const Advertisement* ad = nullptr;  // the ad to play; none: the built-in ad
  std::string ad_logged;              // the ad's name for the call's log line, or empty
};

// Status 2: the door cannot start.
inline constexpr int kDoorRefused = 2;

// Plays the show as a door and ends the program. Returns only when the door cannot start (a
// drop file missing or unusable, a socket handle that is no open socket with no connection on
// standard input), after one line on standard error that names the file and the line: the
// status to end with, kDoorRefused. Nothing has been sent to the caller then.
int run_door(const DoorRequest& request);

}  // namespace bbs
