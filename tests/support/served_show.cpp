#include "support/served_show.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>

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

bool process_running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) return false;
  return stat[name_end + 2] != 'Z';
}

ServedShow::ServedShow(const std::filesystem::path& working_directory,
                       std::vector<std::string> arguments, const std::filesystem::path& binary) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (start(working_directory, arguments, binary)) return;
  }
  throw std::runtime_error("systemd-socket-activate did not start listening: " + log_);
}

bool ServedShow::start(const std::filesystem::path& working_directory,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& binary) {
  std::tie(address_, port_) = random_loopback_address_and_port();
  const std::string listen = address_ + ":" + std::to_string(port_);
  std::vector<std::string> command = {"systemd-socket-activate", "-l",      listen, "-a", "--inetd",
                                      binary.string(),           "--telnet"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int log_pipe[2];
  if (pipe2(log_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  manager_ = fork();
  if (manager_ < 0) throw std::runtime_error("fork failed");
  if (manager_ == 0) {
    // A process group of its own, whose parent (the test) is in another group of the same
    // session: a stop signal sent to a call then stops it, as under a manager started from a
    // shell, instead of being discarded as one to an orphaned group is. Ended with the test.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(log_pipe[1], 2);
    if (chdir(working_directory.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(log_pipe[1]);
  log_fd_ = log_pipe[0];
  log_.clear();
  const std::string listening = "Listening on " + listen;
  const auto deadline = Clock::now() + kGenerousTimeout;
  while (Clock::now() < deadline) {
    read_log(std::chrono::milliseconds(20));
    if (log_.find(listening) != std::string::npos) return true;
    int status = 0;
    if (waitpid(manager_, &status, WNOHANG) == manager_) break;  // the port was taken
  }
  kill(manager_, SIGKILL);
  waitpid(manager_, nullptr, 0);
  manager_ = -1;
  close(log_fd_);
  log_fd_ = -1;
  return false;
}

ServedShow::~ServedShow() {
  if (manager_ > 0) {
    for (const pid_t call : wait_for_calls(0, std::chrono::milliseconds(0))) {
      if (process_running(call)) kill(call, SIGKILL);
    }
    kill(manager_, SIGTERM);
    waitpid(manager_, nullptr, 0);
  }
  if (log_fd_ >= 0) close(log_fd_);
}

void ServedShow::read_log(std::chrono::milliseconds timeout) {
  if (log_fd_ < 0) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  pollfd pfd{log_fd_, POLLIN, 0};
  if (poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return;
  char buffer[4096];
  const ssize_t n = read(log_fd_, buffer, sizeof buffer);
  if (n > 0) log_.append(buffer, static_cast<std::size_t>(n));
  if (n == 0) {
    close(log_fd_);
    log_fd_ = -1;
  }
}

const std::string& ServedShow::log() {
  read_log(std::chrono::milliseconds(0));
  return log_;
}

int ServedShow::connect_caller(int receive_buffer) const {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receive_buffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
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
    read_log(std::chrono::milliseconds(0));
    std::vector<pid_t> calls;
    constexpr std::string_view kSpawned = " as PID ";
    for (std::size_t at = log_.find(kSpawned); at != std::string::npos;
         at = log_.find(kSpawned, at + 1)) {
      calls.push_back(static_cast<pid_t>(std::stol(log_.substr(at + kSpawned.size()))));
    }
    if (calls.size() >= count || Clock::now() >= deadline) return calls;
    read_log(std::chrono::milliseconds(10));
  }
}

std::optional<int> ServedShow::wait_for_call_end(pid_t pid, std::chrono::milliseconds timeout) {
  const std::string died = "Child " + std::to_string(pid) + " died with code ";
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    read_log(std::chrono::milliseconds(0));
    if (const std::size_t at = log_.find(died); at != std::string::npos) {
      const std::size_t end = log_.find('\n', at);
      if (end != std::string::npos) return std::stoi(log_.substr(at + died.size()));
    }
    if (Clock::now() >= deadline) return std::nullopt;
    read_log(std::chrono::milliseconds(10));
  }
}

}  // namespace bbs::testing
