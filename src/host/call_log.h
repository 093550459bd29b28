// The one line each call leaves in the system log (facility daemon): who called, with what
// terminal and size, how the call ended and how long it lasted. Nothing of it goes to the caller.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace bbs {

struct CallRecord {
  std::string peer;           // "address port", or empty when not known
  std::string terminal_type;  // as the caller named it, or empty
  int rows = 0;
  int columns = 0;
  std::string ending;  // how the call ended
  std::chrono::milliseconds length{0};
  // For a door's caller, when the BBS's drop file names them: the node and the user.
  std::optional<int> node;
  std::string user;
  std::string ad;  // the ad played, when --ad chose one; empty for the built-in ad
};

// The line, every byte printable ASCII: a terminal type's or a user's other bytes (controls, bytes
// past ASCII) and backslashes are shown as \xhh and each is cut at 40 characters, so a caller
// cannot end the line, write a line of their own or anything the log's reader would act on.
// Blanks stand as they are: "Ada Lovelace" is logged as typed.
std::string call_log_line(const CallRecord& record);

// "address port" of the connection's far end, or empty when `fd` is no internet socket.
std::string peer_of(int fd);

// Sends the line to the system log.
void log_call(const CallRecord& record);

// A note for the sysop (what went wrong, and what to do about it), to the system log as well:
// over telnet the program's standard error may be the connection itself, as inetd leaves it.
void log_note(std::string_view line);

}  // namespace bbs
