// The board's door server: a BBS that runs its doors on a socket of its own opens a temporary
// port for the call and has the door connect to it (--connect HOST:PORT); the connection is then
// the caller's, as a socket the door inherits would be.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bbs {

struct DoorServer {
  std::string host;  // a numeric IPv4 or IPv6 address, or "localhost"
  std::string port;  // its digits, 1 to 65535
};

// The server `text` names: "HOST:PORT", HOST a numeric IPv4 address, an IPv6 address in brackets
// ("[::1]:4000") or "localhost" (the loopback addresses). None when it is not that: no name is
// looked up, since the door server is the board's own, and a lookup would make the static program
// load parts of the system's C library.
std::optional<DoorServer> door_server_named(std::string_view text);

// "HOST:PORT" as the sysop wrote it, brackets back around an IPv6 address.
std::string door_server_text(const DoorServer& server);

// How long the connect may take before the server counts as unreachable.
inline constexpr int kDoorServerConnectSeconds = 10;

struct DoorServerConnection {
  int fd = -1;        // the connected socket, or -1
  std::string error;  // when fd is -1: why ("cannot connect to 127.0.0.1:4000: Connection refused")
};

// Connects to the server's address (for "localhost", 127.0.0.1, then ::1), each try within
// kDoorServerConnectSeconds. The socket is left blocking, as a BBS hands
// a socket over, and close-on-exec.
DoorServerConnection connect_to_door_server(const DoorServer& server);

}  // namespace bbs
