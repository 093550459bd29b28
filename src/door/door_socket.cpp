/*
 * Sorts a descriptor by asking the kernel about it, and words the refusal for one that cannot
 * carry a call. handle_fault runs handle_kind again, so its text describes the descriptor as it is
 * at that moment.
 */
#include "door/door_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>

namespace bbs {
namespace {

int socket_option(int fd, int option) {
  int value = 0;
  socklen_t size = sizeof value;
  // A failed query gives -1, which is neither SOCK_STREAM nor 0, so handle_kind does not take it
  // for a connection.
  return getsockopt(fd, SOL_SOCKET, option, &value, &size) == 0 ? value : -1;
}

// What a socket of type SO_TYPE is called.
std::string socket_type_name(int type) {
  switch (type) {
    case SOCK_DGRAM:
      return "a datagram socket";
    case SOCK_SEQPACKET:
      return "a sequenced-packet socket";
    case SOCK_RAW:
      return "a raw socket";
    default:
      return "a socket of type " + std::to_string(type);
  }
}

}  // namespace

HandleKind handle_kind(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) {
    return HandleKind::not_a_socket;
  }
  // The type comes before the peer, as a datagram socket can have a peer too. Listening is asked
  // next, since a listening socket has no peer and would otherwise be reported as unconnected.
  if (socket_option(fd, SO_TYPE) != SOCK_STREAM) return HandleKind::not_a_stream;
  if (socket_option(fd, SO_ACCEPTCONN) != 0) return HandleKind::listening;
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
    return HandleKind::unconnected;
  }
  return HandleKind::connection;
}

std::string handle_fault(int handle) {
  std::string what;
  switch (handle_kind(handle)) {
    case HandleKind::listening:
      what = "a listening socket";
      break;
    case HandleKind::unconnected:
      what = "a socket with no connection";
      break;
    case HandleKind::not_a_stream:
      what = socket_type_name(socket_option(handle, SO_TYPE));
      break;
    case HandleKind::not_a_socket:
      what = "not a socket";
      break;
    case HandleKind::connection:
      what = "a connected stream socket";
      break;
  }
  return "handle " + std::to_string(handle) + " is " + what +
         ", not a caller's connection (a connected stream socket)";
}

}  // namespace bbs
