/*
 * Runs the program behind a socket-activating manager and plays the caller's side of it.
 * Construction draws an address and port and returns once the manager's log says it listens there,
 * after which sockets can be connected. Nothing here is parent to the calls, so their process ids
 * and exit codes are parsed out of that log. Both waits search the whole accumulated text again on
 * each pass, so calls that began or ended earlier are still found.
 */
#include "support/served_show.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <string_view>

namespace bbs::testing {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::pair<std::string, int> random_loopback_address_and_port() {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> octet(1, 254);
  std::uniform_int_distribution<int> port(20000, 59999);
  return {"127." + std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." +
              std::to_string(octet(random)),
          port(random)};
}

ServedShow::ServedShow(const std::filesystem::path& working_directory,
                       std::vector<std::string> arguments, const std::filesystem::path& binary) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (start(working_directory, arguments, binary)) return;
  }
  // The log is emptied only when a new start begins, so the message carries what the last attempt
  // printed.
  throw std::runtime_error("systemd-socket-activate did not start listening: " + manager_.log());
}

bool ServedShow::start(const std::filesystem::path& working_directory,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& binary) {
  std::tie(address_, port_) = random_loopback_address_and_port();
  const std::string listen = address_ + ":" + std::to_string(port_);
  std::vector<std::string> command = {"systemd-socket-activate", "-l",      listen, "-a", "--inetd",
                                      binary.string(),           "--telnet"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return manager_.start(command, working_directory, "Listening on " + listen);
}

ServedShow::~ServedShow() {
  if (manager_.running()) {
    // A count and timeout of 0 make this a single scan of the log. The calls are killed here
    // because manager_'s own destructor, which runs afterwards, signals only the manager.
    for (const pid_t call : wait_for_calls(0, std::chrono::milliseconds(0))) {
      if (process_running(call)) kill(call, SIGKILL);
    }
  }
}

int ServedShow::connect_caller(int receive_buffer, int segment_size) const {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receive_buffer > 0) {
    // Both options are set before connect() because the handshake announces the window scale and
    // segment size.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  if (segment_size > 0) {
    setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment_size, sizeof segment_size);
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port_));
  inet_pton(AF_INET, address_.c_str(), &to.sin_addr);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::vector<pid_t> ServedShow::wait_for_calls(std::size_t count,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::string& log = manager_.log();
    std::vector<pid_t> calls;
    constexpr std::string_view kSpawned = " as PID ";
    // A line counts once it is whole: the log may end in the middle of an id.
    for (std::size_t at = log.find(kSpawned); at != std::string::npos;
         at = log.find(kSpawned, at + 1)) {
      const std::size_t digits = at + kSpawned.size();
      const std::size_t end = log.find_first_not_of("0123456789", digits);
      if (end == std::string::npos || end == digits) continue;
      calls.push_back(static_cast<pid_t>(std::stol(log.substr(digits, end - digits))));
    }
    // May return more than `count` ids, or fewer at the timeout, so the caller checks the size.
    // Calls that have ended stay in the list.
    if (calls.size() >= count || Clock::now() >= deadline) return calls;
    manager_.read_log(std::chrono::milliseconds(10));
  }
}

std::optional<int> ServedShow::wait_for_call_end(pid_t pid, std::chrono::milliseconds timeout) {
  const std::string died = "Child " + std::to_string(pid) + " died with code ";
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::string& log = manager_.log();
    if (const std::size_t at = log.find(died); at != std::string::npos) {
      const std::size_t end = log.find('\n', at);
      // Waiting for the newline keeps a code cut off mid-read from being taken: "13" could arrive
      // first as "1".
      if (end != std::string::npos) return std::stoi(log.substr(at + died.size()));
    }
    if (Clock::now() >= deadline) return std::nullopt;
    manager_.read_log(std::chrono::milliseconds(10));
  }
}

}  // namespace bbs::testing
