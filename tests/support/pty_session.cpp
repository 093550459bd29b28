#include "support/pty_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/process_probe.h"
#include "support/terminal_bytes.h"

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

void close_descriptors_from(int first, int keep = -1) {
  for (int fd = first; fd < 256; ++fd) {
    if (fd != keep) close(fd);
  }
}

// The program's argument vector: its name, then `arguments`. The pointers point into
// `arguments`, which must outlive the vector.
std::vector<char*> argument_vector(std::vector<std::string>& arguments) {
  static char program_name[] = "bbs-ad";
  std::vector<char*> argv{program_name};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs bbs-ad, or the program `argv` names when it is not bbs-ad.
[[noreturn]] void exec_program(const std::string& binary, char* const argv[]) {
  if (std::string_view(argv[0]) == "bbs-ad") {
    execv(binary.c_str(), argv);
  } else {
    execvp(argv[0], argv);
  }
  _exit(127);
}

// The program copied into a folder of the session's own that every user may enter, for a user
// who cannot reach the build's folder (a checkout in a home or a folder of mode 0700).
std::string reachable_copy_of(const std::string& binary, const TempDir& folder) {
  namespace fs = std::filesystem;
  fs::permissions(folder.path(), fs::perms(0755));
  const fs::path copy = folder.path() / "bbs-ad";
  fs::copy_file(binary, copy);
  fs::permissions(copy, fs::perms(0755));
  return copy.string();
}

// Gives up root's rights, whom permission bits do not stop, for those of the user "nobody".
void drop_privileges() {
  constexpr uid_t kNobody = 65534;
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
}

// The shell's part under job control, in the process that leads the terminal's session: starts
// the program as a job in the foreground, tells the test its process id on `report_fd`, waits
// for it through its stops, and ends as it ended.
[[noreturn]] void run_as_job_control_shell(int report_fd, const std::string& binary,
                                           char* const argv[]) {
  const pid_t program = fork();
  if (program < 0) _exit(125);
  if (program == 0) {
    // Its own group, made the foreground group before the program starts. A group not in the
    // foreground that sets the foreground is sent SIGTTOU, so that is ignored meanwhile.
    std::signal(SIGTTOU, SIG_IGN);
    setpgid(0, 0);
    tcsetpgrp(STDERR_FILENO, getpid());  // standard error is always the terminal
    std::signal(SIGTTOU, SIG_DFL);
    close_descriptors_from(3);
    exec_program(binary, argv);
  }
  setpgid(program, program);  // as shells do, on both sides of the fork: whichever runs first
  if (write(report_fd, &program, sizeof program) != static_cast<ssize_t>(sizeof program)) {
    _exit(125);
  }
  close(report_fd);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(program, &status, WUNTRACED);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) _exit(125);
    if (WIFSTOPPED(status)) continue;  // the test sees the stop itself, and continues it
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    const int signal_number = WTERMSIG(status);
    std::signal(signal_number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
  }
}

}  // namespace

bool PtySession::has_ended() const {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child_;
}

PtySession::PtySession(const PtyOptions& options)
    : screen_(options.rows, options.columns,
              options.terminal_profile.value_or(TerminalProfile{.colours = options.colour_mode})) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  tcgetattr(slave_, &modes_before_);

  int keyboard_slave = -1;
  if (options.keyboard_on_second_terminal &&
      openpty(&keyboard_master_, &keyboard_slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  int input_pipe[2] = {-1, -1};
  if (options.redirected_input && pipe(input_pipe) != 0) throw std::runtime_error("pipe failed");
  int output_pipe[2] = {-1, -1};
  if (options.output_read_then_closed && pipe(output_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  int screen_pipe[2] = {-1, -1};
  if (options.output_through_small_pipe) {
    if (pipe(screen_pipe) != 0) throw std::runtime_error("pipe failed");
    fcntl(screen_pipe[1], F_SETPIPE_SZ, 4096);  // the smallest: one page
    if (options.output_non_blocking) {
      fcntl(screen_pipe[1], F_SETFL, fcntl(screen_pipe[1], F_GETFL) | O_NONBLOCK);
    }
  }
  int report_pipe[2] = {-1, -1};
  if (options.under_job_control && pipe(report_pipe) != 0) throw std::runtime_error("pipe failed");
  int error_pipe[2] = {-1, -1};
  if (options.error_output == ErrorOutput::pipe && pipe(error_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv = argument_vector(arguments);
  std::string binary = BBS_AD_BINARY;
  if (options.unprivileged && options.command.empty() && geteuid() == 0) {
    binary = reachable_copy_of(binary, binary_folder_.emplace());
  }
  std::vector<std::string> command = options.command;
  if (!command.empty()) {
    argv.clear();
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
  }

  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    if (options.redirected_input) {
      close(input_pipe[1]);
      dup2(input_pipe[0], 0);
    } else {
      dup2(options.keyboard_on_second_terminal ? keyboard_slave : slave_, 0);
    }
    if (options.output_file) {
      const int file = open(options.output_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (file < 0) _exit(124);
      dup2(file, 1);
    } else if (options.output_through_small_pipe) {
      dup2(screen_pipe[1], 1);
    } else {
      dup2(options.output_read_then_closed ? output_pipe[1] : slave_, 1);
    }
    switch (options.error_output) {
      case ErrorOutput::terminal:
        dup2(slave_, 2);
        break;
      case ErrorOutput::file: {
        const int file = open(options.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (file < 0) _exit(124);
        dup2(file, 2);
        break;
      }
      case ErrorOutput::pipe:
        dup2(error_pipe[1], 2);
        break;
      case ErrorOutput::closed:
        close(2);
        break;
    }
    if (options.input_closed) close(0);
    if (options.output_closed) close(1);
    // Signals that dump core by default leave no core file behind in the test's directory.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(options.working_directory.c_str()) != 0) _exit(126);
    if (options.unprivileged) drop_privileges();
    set_environment(options.colour_mode);
    if (options.term) setenv("TERM", options.term->c_str(), 1);
    // Only the standard three stay open: the test's end of each pipe and of the terminal is the
    // test's alone, so closing it is seen as closed.
    close_descriptors_from(3, report_pipe[1]);
    if (options.under_job_control) {
      run_as_job_control_shell(report_pipe[1], binary, argv.data());
    }
    exec_program(binary, argv.data());
  }
  if (keyboard_slave >= 0) close(keyboard_slave);
  if (options.error_output == ErrorOutput::pipe) {
    close(error_pipe[1]);
    error_pipe_ = error_pipe[0];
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
  if (options.output_read_then_closed) {
    close(output_pipe[1]);
    output_pipe_ = output_pipe[0];
    output_share_ = *options.output_read_then_closed;
    fcntl(output_pipe_, F_SETFL, fcntl(output_pipe_, F_GETFL) | O_NONBLOCK);
    read_piped_output();
  }
  if (options.output_through_small_pipe) {
    close(screen_pipe[1]);
    screen_pipe_ = screen_pipe[0];
    fcntl(screen_pipe_, F_SETFL, fcntl(screen_pipe_, F_GETFL) | O_NONBLOCK);
    screen_pipe_read_ = !options.output_stalled_at_start;
    screen_pipe_read_when_waited_for_ = options.output_read_only_when_waited_for;
  }
  program_ = child_;
  if (options.under_job_control) {
    close(report_pipe[1]);
    pid_t reported = -1;
    ssize_t n = 0;
    do {
      n = read(report_pipe[0], &reported, sizeof reported);
    } while (n < 0 && errno == EINTR);
    close(report_pipe[0]);
    if (n != static_cast<ssize_t>(sizeof reported)) {
      throw std::runtime_error("the shell did not report the program's process id");
    }
    program_ = reported;
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (!exit_ && child_ > 0) {
    if (program_ != child_) kill(program_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (keyboard_master_ >= 0) close(keyboard_master_);
  if (output_pipe_ >= 0) close(output_pipe_);
  if (error_pipe_ >= 0) close(error_pipe_);
  if (screen_pipe_ >= 0) close(screen_pipe_);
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

bool PtySession::wait_until_output_stalled(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const int capacity = fcntl(screen_pipe_, F_GETPIPE_SZ);
  for (;;) {
    int held = 0;
    ioctl(screen_pipe_, FIONREAD, &held);
    if (held >= capacity && process_state(program_) == 'S') return true;
    if (Clock::now() >= deadline || exit_ || has_ended()) return false;
    pump(std::chrono::milliseconds(5));
  }
}

void PtySession::resume_output() {
  screen_pipe_read_ = true;
  pump(std::chrono::milliseconds(0));
}

void PtySession::catch_up() {
  if (screen_pipe_ >= 0 && fcntl(screen_pipe_, F_SETPIPE_SZ, 65536) < 0) {
    throw std::runtime_error("the output pipe cannot be made bigger");
  }
  screen_pipe_read_ = true;
  screen_pipe_read_when_waited_for_ = false;
  pump(std::chrono::milliseconds(0));
}

void PtySession::keep_reading_for(std::chrono::milliseconds duration) {
  const auto until = Clock::now() + duration;
  while (Clock::now() < until) pump(std::chrono::milliseconds(5));
}

void PtySession::hang_up() {
  close(master_);
  master_ = -1;
}

void PtySession::hang_up_keyboard() {
  if (keyboard_master_ >= 0) close(keyboard_master_);
  keyboard_master_ = -1;
}

void PtySession::signal(int signal_number) {
  kill(program_, signal_number);
}

bool PtySession::wait_until_stopped(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (process_state(program_) != 'T') {
    if (Clock::now() >= deadline || exit_ || has_ended()) return false;
    pump(std::chrono::milliseconds(5));
  }
  // A read that finds nothing waits for the terminal to pass on what was written to it first,
  // so this takes in everything written before the stop.
  pump(std::chrono::milliseconds(0));
  return true;
}

void PtySession::terminal_draws(std::string_view bytes) {
  screen_.feed(bytes);
}

void PtySession::read_piped_output() {
  char buffer[4096];
  while (output_pipe_ >= 0) {
    const std::size_t wanted = std::min(sizeof buffer, output_share_ - piped_output_.size());
    const ssize_t n = wanted == 0 ? 0 : read(output_pipe_, buffer, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n > 0) piped_output_.append(buffer, static_cast<std::size_t>(n));
    if (n <= 0 || piped_output_.size() >= output_share_) {
      close(output_pipe_);
      output_pipe_ = -1;
    }
  }
}

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The terminal sends SIGWINCH to the program, as a real one does.
  ioctl(master_, TIOCSWINSZ, &size);
  screen_.resize(rows, columns);
}

// The program is blocked in its one wait with its output watched: the signal pipe, the keyboard
// and the output, three descriptors.
static bool waiting_for_room(pid_t pid) {
  return descriptors_polled(system_call_blocked_in(pid)) == 3;
}

void PtySession::read_screen_pipe() {
  if (screen_pipe_read_when_waited_for_ && !has_ended() && !waiting_for_room(program_)) return;
  char buffer[65536];
  while (screen_pipe_ >= 0 && screen_pipe_read_) {
    const ssize_t n = read(screen_pipe_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(n));
    screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

bool PtySession::pump(std::chrono::milliseconds timeout) {
  const int screen_fd = screen_pipe_read_ ? screen_pipe_ : -1;
  pollfd pfds[3] = {{master_, POLLIN, 0}, {output_pipe_, POLLIN, 0}, {screen_fd, POLLIN, 0}};
  if (master_ < 0 && output_pipe_ < 0 && screen_fd < 0) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  poll(pfds, 3, static_cast<int>(timeout.count()));  // a negative descriptor is left out
  read_piped_output();
  read_screen_pipe();
  if (master_ < 0) return false;
  // Read whether or not the poll saw anything: on Linux a read of the terminal's far end that
  // finds nothing first waits for what is still being passed on to it.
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
    rusage usage{};
    const pid_t done = wait4(child_, &status, WNOHANG, &usage);
    if (done == child_) {
      exit_ = WIFEXITED(status) ? ExitResult{true, WEXITSTATUS(status)}
                                : ExitResult{false, WTERMSIG(status)};
      // Under job control the shell's usage takes in the program's, reaped by it.
      const auto seconds = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
      exit_->cpu_time =
          seconds + std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
      break;
    }
    if (Clock::now() >= deadline) {
      if (program_ != child_) kill(program_, SIGKILL);
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
      exit_ = ExitResult{false, SIGKILL};
      break;
    }
    pump(std::chrono::milliseconds(5));
  }
  // The program has ended, so its standard error reaches its end, unless it left a process of
  // its own holding it (it starts none).
  while (error_pipe_ >= 0) {
    char buffer[4096];
    const ssize_t n = read(error_pipe_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      error_output_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    close(error_pipe_);
    error_pipe_ = -1;
  }
  // Everything the program wrote before it ended is still in the terminal.
  pump(std::chrono::milliseconds(20));
  while (pump(std::chrono::milliseconds(0)) && !output_.empty()) {
    pollfd pfd{master_, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0) break;
  }
  return *exit_;
}

std::size_t PtySession::typed_unread() const {
  int count = 0;
  return ioctl(slave_, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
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

std::string not_given_back(const PtySession& session) {
  std::string left;
  auto note = [&left](std::string_view what) {
    if (!left.empty()) left += "; ";
    left += what;
  };
  if (!same_modes(session.modes(), session.modes_before())) note("the modes differ from before");
  const EmulatedTerminal& screen = session.screen();
  if (!screen.cursor_visible()) note("the cursor is hidden");
  if (screen.cursor_shape() != VTERM_PROP_CURSORSHAPE_BLOCK) note("the cursor's shape is set");
  if (!screen.pen_is_default()) note("the pen is not the default");
  // Each take-over saves metaSendsEscape before setting it, each give-back restores it; a
  // take-over after a give-back the terminal never received (it took nothing in time) only sets
  // it again, the value saved before still the user's.
  const std::string changes = meta_sends_escape_changes(session.output());
  bool in_turn = true;
  for (std::size_t i = 0; i < changes.size() && in_turn;) {
    in_turn = changes.compare(i, 2, "sh") == 0;
    i += 2;
    while (i < changes.size() && changes[i] == 'h') ++i;
    in_turn = in_turn && i < changes.size() && changes[i] == 'r';
    ++i;
  }
  if (!in_turn) {
    note("metaSendsEscape is not saved, set and restored in turn: \"" + changes + "\"");
  }
  return left;
}

}  // namespace bbs::testing
