#include "support/loopback.h"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace bbs::testing {

std::pair<int, sockaddr_in> loopback_listener(bool listening) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0 from the initialiser, so bind takes a free one, which getsockname below
  // writes back into the address for callers to connect to.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && listen(listener, 1) != 0) ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  return {listener, address};
}

std::pair<int, int> loopback_connection(int caller_receive_buffer) {
  auto [listener, address] = loopback_listener();
  const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (caller >= 0 && caller_receive_buffer > 0) {
    setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &caller_receive_buffer, sizeof caller_receive_buffer);
  }
  // One thread can connect before it accepts: the kernel completes the handshake and holds the
  // connection in the listener's backlog.
  if (caller < 0 || connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect on loopback");
  }
  const int board = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  // An accepted connection has a socket of its own, so it outlives the listener.
  close(listener);
  if (board < 0) throw std::runtime_error("cannot accept on loopback");
  const int on = 1;
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return {board, caller};
}

}  // namespace bbs::testing
