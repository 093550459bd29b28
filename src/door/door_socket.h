// What a DOOR32.SYS socket handle names: the caller's connection the door inherits, or
// something that cannot carry a call.
#pragma once

#include <string>

namespace bbs {

enum class HandleKind : unsigned char {
  not_a_socket,  // no open descriptor, or one that is no socket
  connection,    // a connected stream socket: the caller's connection
  listening,     // a stream socket that accepts connections
  unconnected,   // a stream socket with no peer
  not_a_stream,  // a datagram (connected or not), sequenced-packet or raw socket
};

// The kind of descriptor `fd`, asked of the socket itself (its type, whether it listens, its
// peer); nothing is read from it or written to it.
HandleKind handle_kind(int fd);

// Why the socket `handle` (listening, unconnected or not a stream) cannot carry the call:
// "handle 3 is a listening socket, not a caller's connection (a connected stream socket)".
std::string handle_fault(int handle);

}  // namespace bbs
