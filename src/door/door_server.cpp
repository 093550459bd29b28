#include "door/door_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace bbs {
namespace {

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

bool is_ipv6_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// The longest host name the resolver takes.
constexpr std::size_t kLongestHost = 253;

std::string connect_error(const DoorServer& server, std::string_view why) {
  return "cannot connect to the door server " + door_server_text(server) + ": " + std::string(why);
}

// Connects `fd`, made non-blocking for it, within kDoorServerConnectSeconds: 0, or the error.
int connect_within_limit(int fd, const addrinfo& address) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(kDoorServerConnectSeconds);
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return ETIMEDOUT;
      pollfd room{fd, POLLOUT, 0};
      const int ready = poll(&room, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) return errno;
      if (ready > 0) break;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    if (error != 0) return error;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

}  // namespace

std::optional<DoorServer> door_server_named(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);
  const bool host_ok = !host.empty() && host.size() <= kLongestHost &&
                       (bracketed ? std::all_of(host.begin(), host.end(), is_ipv6_character) &&
                                        host.find(':') != std::string_view::npos
                                  : std::all_of(host.begin(), host.end(), is_name_character));
  if (!host_ok || port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int number = std::stoi(std::string(port));
  if (number < 1 || number > 65535) return std::nullopt;
  return DoorServer{std::string(host), std::to_string(number)};
}

std::string door_server_text(const DoorServer& server) {
  const bool ipv6 = server.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + server.host + "]" : server.host) + ":" + server.port;
}

DoorServerConnection connect_to_door_server(const DoorServer& server) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const int found = getaddrinfo(server.host.c_str(), server.port.c_str(), &hints, &addresses);
  if (found != 0) {
    return {-1, connect_error(server,
                              found == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(found))};
  }
  int error = 0;
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
    const int fd =
        socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    error = connect_within_limit(fd, *address);
    if (error == 0) {
      freeaddrinfo(addresses);
      return {fd, ""};
    }
    close(fd);
  }
  freeaddrinfo(addresses);
  const std::string why =
      error == ETIMEDOUT ? "no answer within " + std::to_string(kDoorServerConnectSeconds) + " s"
                         : std::string(std::strerror(error));
  return {-1, connect_error(server, why)};
}

}  // namespace bbs
