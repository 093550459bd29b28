/*
 * Turns the sysop's HOST:PORT text into a DoorServer and later into a connected socket.
 * door_server_named accepts numeric addresses and localhost only, so connect_to_door_server can
 * convert the stored host and port without a name lookup. The connect tries each address in turn,
 * each with its own time limit, and hands back either an open descriptor, which then belongs to
 * the caller, or -1 with a line for the sysop.
 */
#include "door/door_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace bbs {
namespace {

// "localhost" in any case: the loopback addresses, the one name a board's own door server has.
bool is_localhost(std::string_view host) {
  // Setting bit 0x20 folds an ASCII capital to its small letter, so 'L' matches 'l'. The sizes are
  // compared first because std::equal takes its length from host alone.
  constexpr std::string_view kLocalhost = "localhost";
  return host.size() == kLocalhost.size() &&
         std::equal(host.begin(), host.end(), kLocalhost.begin(),
                    [](char a, char b) { return (a | 0x20) == b; });
}

// The socket address of a numeric IPv4 or IPv6 address and a port, or none.
std::optional<sockaddr_storage> numeric_address(const std::string& host, int port) {
  sockaddr_storage address{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
  }
  // Both views share the one zeroed storage, and the family is set only once the text has parsed,
  // so address_size can tell the two apart by it.
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    return address;
  }
  return std::nullopt;
}

socklen_t address_size(const sockaddr_storage& address) {
  return address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

std::string connect_error(const DoorServer& server, std::string_view why) {
  return "cannot connect to the door server " + door_server_text(server) + ": " + std::string(why);
}

// Connects `fd`, made non-blocking for it, within kDoorServerConnectSeconds: 0, or the error.
int connect_within_limit(int fd, const sockaddr_storage& address) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), address_size(address)) != 0) {
    // After EINTR the connect goes on in the background just as after EINPROGRESS, so both wait
    // below rather than call connect again.
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(kDoorServerConnectSeconds);
    for (;;) {
      // Rounded up, so 0.4 ms left polls for 1 ms instead of spinning with a timeout of 0. The
      // deadline is fixed, so interrupted polls do not extend the wait.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return ETIMEDOUT;
      pollfd room{fd, POLLOUT, 0};
      const int ready = poll(&room, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) return errno;
      if (ready > 0) break;
    }
    // A socket turns writable when its connect fails too; only SO_ERROR tells which it was.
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
  // The last colon splits the text, so "[::1]:4000" gives "[::1]" and "4000".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);
  // At most five digits keeps std::stoi within an int: the largest it can see is 99999, which the
  // range check then turns down.
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int number = std::stoi(std::string(port));
  if (number < 1 || number > 65535) return std::nullopt;
  const std::string host_text(host);
  const std::optional<sockaddr_storage> address = numeric_address(host_text, number);
  const bool host_ok = bracketed ? address && address->ss_family == AF_INET6
                                 : (address && address->ss_family == AF_INET) || is_localhost(host);
  if (!host_ok) return std::nullopt;
  return DoorServer{host_text, std::to_string(number)};
}

std::string door_server_text(const DoorServer& server) {
  const bool ipv6 = server.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + server.host + "]" : server.host) + ":" + server.port;
}

DoorServerConnection connect_to_door_server(const DoorServer& server) {
  // Relies on a port that door_server_named has checked; std::stoi throws on text with no digits.
  const int port = std::stoi(server.port);
  std::vector<sockaddr_storage> addresses;
  if (is_localhost(server.host)) {
    for (const char* loopback : {"127.0.0.1", "::1"}) {
      if (auto address = numeric_address(loopback, port)) addresses.push_back(*address);
    }
  } else if (auto address = numeric_address(server.host, port)) {
    addresses.push_back(*address);
  }
  // Reported when the host yields no address; otherwise each failed try overwrites it, so for
  // localhost the sysop reads the error of the last one, ::1.
  int error = EADDRNOTAVAIL;
  for (const sockaddr_storage& address : addresses) {
    const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = errno;
      continue;
    }
    error = connect_within_limit(fd, address);
    if (error == 0) return {fd, ""};
    close(fd);
  }
  const std::string why =
      error == ETIMEDOUT ? "no answer within " + std::to_string(kDoorServerConnectSeconds) + " s"
                         : std::string(std::strerror(error));
  return {-1, connect_error(server, why)};
}

}  // namespace bbs
