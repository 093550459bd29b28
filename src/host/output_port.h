// Where the program's output goes, written without ever blocking, so that a terminal that stops
// reading holds up nothing but the output itself: the wait watches for room meanwhile.
//
// A terminal or a pipe is written through a description of the program's own, opened
// non-blocking on the same file: the one standard output shares with the shell and other
// programs keeps its flags untouched. A socket is written with MSG_DONTWAIT. Anything else (a
// file) never holds a write up and is written as it is. Should the description of its own
// not open, the shared one is used, written only once the wait has found room, and EAGAIN on it
// (another program made it non-blocking) means only that.
#pragma once

#include <optional>
#include <string_view>

namespace bbs {

// The description opened here stays open to the end of the process (it is opened close-on-exec):
// the same port serves again after a stop and continue.
struct OutputPort {
  int fd = -1;              // the descriptor written to
  bool socket = false;      // written with send(MSG_DONTWAIT)
  bool wait_first = false;  // a shared description that may block: wait for room before writing
};

// Whether `fd` is an open socket.
bool is_socket(int fd);

// The port for standard output on `fd`.
OutputPort open_output_port(int fd);

// Writes what the output takes of `bytes` now: the count written, 0 when it is full (or a signal
// came first), -1 when it is gone (closed reader, hung-up terminal, any other failure).
long write_some(const OutputPort& port, std::string_view bytes);

// The bytes written to the port that its far end has not yet taken: a TCP socket's unsent and
// unacknowledged ones (SIOCOUTQ), a terminal's unsent ones (TIOCOUTQ). None where it cannot
// say (a pipe, a file).
std::optional<long> unacknowledged_bytes(const OutputPort& port);

}  // namespace bbs
