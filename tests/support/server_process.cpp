#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/pty_session.h"

namespace bbs::testing {

ServerProcess::~ServerProcess() {
  stop();
}

bool ServerProcess::start(const std::vector<std::string>& command,
                          const std::filesystem::path& working_directory, std::string_view ready) {
  stop();
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int log_pipe[2];
  if (pipe2(log_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A process group of its own, whose parent (the test) is in another group of the same
    // session: a stop signal sent to a process it starts (a call) then stops it, as under a
    // server started from a shell, instead of being discarded as one to an orphaned group is.
    // Ended with the test.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(log_pipe[1], 1);
    dup2(log_pipe[1], 2);
    if (chdir(working_directory.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(log_pipe[1]);
  log_fd_ = log_pipe[0];
  log_.clear();
  const auto deadline = std::chrono::steady_clock::now() + kGenerousTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    read_log(std::chrono::milliseconds(20));
    if (log_.find(ready) != std::string::npos) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
  }
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  close_log();
  return false;
}

void ServerProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  close_log();
}

void ServerProcess::close_log() {
  if (log_fd_ >= 0) close(log_fd_);
  log_fd_ = -1;
}

void ServerProcess::read_log(std::chrono::milliseconds timeout) {
  if (log_fd_ < 0) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  pollfd pfd{log_fd_, POLLIN, 0};
  if (poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return;
  char buffer[4096];
  const ssize_t n = read(log_fd_, buffer, sizeof buffer);
  if (n > 0) log_.append(buffer, static_cast<std::size_t>(n));
  if (n == 0) close_log();
}

const std::string& ServerProcess::log() {
  read_log(std::chrono::milliseconds(0));
  return log_;
}

}  // namespace bbs::testing
