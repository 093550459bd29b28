// TCP sockets of the tests' own on 127.0.0.1, on ports the kernel picks.
#pragma once

#include <netinet/in.h>

#include <utility>

namespace bbs::testing {

// A TCP socket bound to a port of 127.0.0.1 the kernel picks, listening unless `listening` is
// false (then a connect to the port is refused, and the port stays taken), and its address.
std::pair<int, sockaddr_in> loopback_listener(bool listening = true);

// A connected pair of TCP sockets on loopback, as a board's listener accepts a caller: the
// board's end (accepted) first, the caller's second (which sends its keys at once: no Nagle),
// its receive buffer asked to be `caller_receive_buffer` bytes before it connects (0: the
// kernel's own), since a window scale is agreed on connecting.
std::pair<int, int> loopback_connection(int caller_receive_buffer = 0);

}  // namespace bbs::testing
