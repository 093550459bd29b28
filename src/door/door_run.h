// The show played as a door: the BBS's drop file read, the caller's connection found (the
// call's inherited socket, or standard input and output), the show played to it, the credits
// held, the end.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ad/advertisement.h"
#include "door/door_server.h"
#include "render/terminal_profile.h"

namespace bbs {

struct DoorRequest {
  std::string drop_file;                           // --door FILE
  std::optional<DoorServer> door_server;           // --connect HOST:PORT
  std::optional<std::chrono::seconds> idle_limit;  // --idle
  std::optional<CharacterSet> charset;
  std::optional<std::string> terminal_type;  // --terminal
  std::optional<int> baud;                   // --baud: the caller's output paced at this rate
  bool input_closed = false;  // the program was started with standard input or output closed
  bool output_closed = false;
  const Advertisement* ad = nullptr;  // the ad to play; none: the built-in ad
  std::string ad_logged;              // the ad's name for the call's log line, or empty
};

// Status 2: the door cannot start.
inline constexpr int kDoorRefused = 2;

// Plays the show as a door and ends the program: to the board's door server when one is named,
// else to the socket the drop file names, else on standard input and output. Returns only when
// the door cannot start (a drop file missing or unusable, a door server that does not answer, a
// socket handle that names no connection, no caller on standard input), after one line that
// says why (door/door_refusal.h): the status to end with, kDoorRefused. Nothing of the show has
// been sent to the caller then.
int run_door(const DoorRequest& request);

}  // namespace bbs
