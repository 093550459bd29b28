#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace bbs::testing {
namespace {

using Clock = std::chrono::steady_clock;

void set_environment(ColourMode mode) {
  switch (mode) {
    case ColourMode::ansi16:
      setenv("TERM", "xterm", 1);
      unsetenv("COLORTERM");
      break;
    case ColourMode::palette256:
      setenv("TERM", "xterm-256color", 1);
      unsetenv("COLORTERM");
      break;
    case ColourMode::truecolor:
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      break;
  }
}

}  // namespace

bool PtySession::has_ended() const {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child_;
}

PtySession::PtySession(const PtyOptions& options)
    : screen_(options.rows, options.columns, options.colour_mode) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  tcgetattr(slave_, &modes_before_);

  int input_pipe[2] = {-1, -1};
  if (options.redirected_input && pipe(input_pipe) != 0) throw std::runtime_error("pipe failed");

  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    if (options.redirected_input) {
      close(input_pipe[1]);
      dup2(input_pipe[0], 0);
    } else {
      dup2(slave_, 0);
    }
    dup2(slave_, 1);
    dup2(slave_, 2);
    if (chdir(options.working_directory.c_str()) != 0) _exit(126);
    set_environment(options.colour_mode);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    execl(BBS_AD_BINARY, "bbs-ad", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (options.redirected_input) {
    close(input_pipe[0]);
    const std::string& bytes = *options.redirected_input;
    // A small input fits the pipe; the program reads it only at its prompt.
    if (!bytes.empty() && write(input_pipe[1], bytes.data(), bytes.size()) < 0) {
      throw std::runtime_error("writing the redirected input failed");
    }
    close(input_pipe[1]);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (!exit_ && child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  close(slave_);
}

void PtySession::type(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      throw std::runtime_error("typing on the terminal failed");
    } else {
      pump(std::chrono::milliseconds(1));
    }
  }
}

void PtySession::hang_up() {
  close(master_);
  master_ = -1;
}

void PtySession::signal(int signal_number) {
  kill(child_, signal_number);
}

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The terminal sends SIGWINCH to the program, as a real one does.
  ioctl(master_, TIOCSWINSZ, &size);
  screen_.resize(rows, columns);
}

bool PtySession::pump(std::chrono::milliseconds timeout) {
  if (master_ < 0) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  pollfd pfd{master_, POLLIN, 0};
  const int ready = poll(&pfd, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return !(n == 0 || (n < 0 && errno != EAGAIN));
  }
}

bool PtySession::wait_for(const std::function<bool(const EmulatedTerminal&)>& ready,
                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ready(screen_)) {
    if (Clock::now() >= deadline) return false;
    pump(std::chrono::milliseconds(5));
    if (exit_ || has_ended()) {
      // The program has ended: what it wrote is all there will be.
      pump(std::chrono::milliseconds(0));
      return ready(screen_);
    }
  }
  return true;
}

bool PtySession::wait_until_under_way() {
  return wait_for([](const EmulatedTerminal& screen) { return !screen.cursor_visible(); });
}

bool PtySession::wait_for_text(int row, int column, std::string_view text,
                               std::chrono::milliseconds timeout) {
  int length = 0;
  for (char c : text) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return wait_for(
      [&](const EmulatedTerminal& screen) { return screen.text_at(row, column, length) == text; },
      timeout);
}

bool PtySession::ended_within(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (exit_ || has_ended()) return true;
    if (Clock::now() >= deadline) return false;
    pump(std::chrono::milliseconds(5));
  }
}

void PtySession::type_until_ended(std::string_view key, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    type(key);
    if (ended_within(std::chrono::milliseconds(100))) return;
  }
}

ExitResult PtySession::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exit_) {
    int status = 0;
    const pid_t done = waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      exit_ = WIFEXITED(status) ? ExitResult{true, WEXITSTATUS(status)}
                                : ExitResult{false, WTERMSIG(status)};
      break;
    }
    if (Clock::now() >= deadline) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
      exit_ = ExitResult{false, SIGKILL};
      break;
    }
    pump(std::chrono::milliseconds(5));
  }
  // Everything the program wrote before it ended is still in the terminal.
  pump(std::chrono::milliseconds(20));
  while (pump(std::chrono::milliseconds(0)) && !output_.empty()) {
    pollfd pfd{master_, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0) break;
  }
  return *exit_;
}

termios PtySession::modes() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace bbs::testing
