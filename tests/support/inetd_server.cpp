#include "support/inetd_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/served_show.h"

namespace bbs::testing {
namespace {

sockaddr_in loopback(const std::string& address, int port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &at.sin_addr);
  return at;
}

// A port the kernel picks free on `address`, given back at once for inetd to take.
int free_port(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in at = loopback(address, 0);
  socklen_t size = sizeof at;
  int port = 0;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
    port = ntohs(at.sin_port);
  }
  close(fd);
  return port;
}

// Whether a socket listens on `address` and `port`, as /proc/net/tcp lists them: "0100007F:5DBF"
// for 127.0.0.1 port 23999, state 0A.
bool listening(const std::string& address, int port) {
  char local[32];
  std::snprintf(local, sizeof local, "%08X:%04X", loopback(address, port).sin_addr.s_addr,
                static_cast<unsigned>(port));
  std::ifstream table("/proc/net/tcp");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, from, to, state;
    if (fields >> slot >> from >> to >> state && from == local && state == "0A") return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> inetd_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream words(line);
  for (std::string word; words >> word;) fields.push_back(word);
  return fields;
}

InetdServer::InetdServer(std::vector<std::string> fields) {
  if (fields.empty()) throw std::invalid_argument("an inetd line has fields");
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (start(fields)) return;
  }
  throw std::runtime_error("inetd did not start listening: " + inetd_.log());
}

bool InetdServer::start(std::vector<std::string> fields) {
  address_ = random_loopback_address_and_port().first;
  port_ = free_port(address_);
  if (port_ == 0) return false;
  const std::string service = address_ + ":" + std::to_string(port_);
  fields.front() = service;
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
  const std::filesystem::path config = dir_.write("inetd.conf", line + "\n");
  // -d keeps it in the foreground, its log on standard error; it has read the line once it
  // says ADD, and listens a moment later.
  if (!inetd_.start({kInetd.string(), "-d", "-q", "4096", config.string()}, dir_.path(),
                    "ADD: " + service)) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (listening(address_, port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  inetd_.stop();  // it could not take the port: another address
  return false;
}

int InetdServer::connect_caller() const {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in to = loopback(address_, port_);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace bbs::testing
