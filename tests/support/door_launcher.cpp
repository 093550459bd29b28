/*
 * Starts a program as a child process, hands it one caller's connection in one of four styles, and
 * plays that caller from the parent's side. The constructor writes the drop file, opens the
 * descriptors and forks; the child moves them to their final numbers and executes the program.
 * Nothing is read in the background: output reaches the emulated screen only while a waiting or
 * reading call runs pump, which passes the bytes through take. The exit status is kept once
 * collected, because a child can be reaped only once.
 */
#include "support/door_launcher.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/loopback.h"

namespace bbs::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInheritedSocketFd = 3;
constexpr char kIac = '\xff';

// True for the styles whose bytes pass through the telnet grammar and whose standard input and
// output are /dev/null.
bool on_a_socket(DoorLaunch launch) {
  return launch == DoorLaunch::inherited_socket || launch == DoorLaunch::door_server;
}

void set_non_blocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Blocks until every byte is written or the other end fails. A full non-blocking descriptor is
// polled for up to 100 ms at a time and then tried again.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // send refuses a pty or a pipe with ENOTSOCK, so those fall back to write; errno is looked at
    // only after a failure.
    const ssize_t written = n < 0 && errno == ENOTSOCK ? write(fd, bytes.data(), bytes.size()) : n;
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, 100);
      continue;
    }
    if (written <= 0) return;  // the door has gone: what the caller types is lost
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads what `fd` holds now into `out`; false at its end (or once it fails).
bool read_available(int fd, std::string& out) {
  // Reads until the descriptor would block, which counts as still open. End of file or any other
  // error, such as EIO from a pty master whose slave is closed, counts as the end.
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void close_descriptors_from(int first) {
  for (int fd = first; fd < 256; ++fd) close(fd);
}

}  // namespace

const char* door_launch_name(DoorLaunch launch) {
  switch (launch) {
    case DoorLaunch::pty:
      return "pty";
    case DoorLaunch::pipes:
      return "pipes";
    case DoorLaunch::inherited_socket:
      return "inherited socket";
    case DoorLaunch::door_server:
      return "door server";
  }
  return "?";
}

DoorSession::DoorSession(const DoorOptions& options)
    : options_(options), screen_(kRows, kColumns, options.caller) {
  // write has no counterpart to MSG_NOSIGNAL, so without this a key typed into a closed pipe would
  // kill the test process. The setting is process-wide, and an ignored signal stays ignored in the
  // child across exec.
  signal(SIGPIPE, SIG_IGN);
  if (options.caller_loses_one_number_positions) screen_.lose_one_number_positions();
  DoorCall call = options.call;
  if (options.launch == DoorLaunch::inherited_socket && call.handle < 0) {
    call.handle = kInheritedSocketFd;
  }
  // The path given to the door may differ from the one written below, so a test can name a file in
  // another spelling.
  drop_file_ = folder_.path() / options.drop_file_named_as.value_or(options.drop_file_name);
  if (options.drop_file_written) {
    write_file(folder_.path() / options.drop_file_name,
               options.drop_file_text.value_or(drop_file_text(options.kind, call)));
  }
  std::vector<std::string> arguments = {"bbs-ad", "--door", drop_file_.string()};

  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int door_input = -1;
  int door_output = -1;
  int door_socket = -1;
  int pty_slave = -1;
  switch (options.launch) {
    case DoorLaunch::pty: {
      winsize size{};
      size.ws_row = kRows;
      size.ws_col = kColumns;
      if (openpty(&caller_fd_, &pty_slave, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
      }
      keys_fd_ = caller_fd_;
      door_input = door_output = pty_slave;
      break;
    }
    case DoorLaunch::pipes: {
      int keys[2];
      int show[2];
      if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(show, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
      }
      door_input = keys[0];
      keys_fd_ = keys[1];
      door_output = show[1];
      caller_fd_ = show[0];
      break;
    }
    case DoorLaunch::inherited_socket: {
      // With a test's own descriptor there is no caller's end here: caller_fd_ and keys_fd_ stay
      // -1, so typing does nothing and no output is read.
      if (options.handed_over_fd >= 0) {
        door_socket = options.handed_over_fd;
        break;
      }
      const auto [board, caller] = loopback_connection();
      // The parent keeps the door's end open too, so the connection outlives the door and the
      // caller sees no end of file when the door exits.
      door_socket = launcher_socket_ = board;
      caller_fd_ = keys_fd_ = caller;
      break;
    }
    case DoorLaunch::door_server: {
      const auto [listener, address] = loopback_listener(!options.door_server_closed);
      listener_ = listener;
      set_non_blocking(listener_);
      arguments.insert(arguments.end(), {"--connect", options.door_server_host + ":" +
                                                          std::to_string(ntohs(address.sin_port))});
      break;
    }
  }
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `arguments`, so the vector must not change after this
  // point.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    // A process must lead its own session, without a terminal, before TIOCSCTTY can make the pty
    // its controlling terminal.
    setsid();
    // Statuses 125, 126 and 127 tell a failed log setup, a failed chdir and a failed exec apart.
    // _exit leaves the parent's copied stdio buffers unflushed.
    if (options.system_log != nullptr && !options.system_log->put_in_child()) _exit(125);
    const bool socket = options.launch == DoorLaunch::inherited_socket;
    if (options.launch == DoorLaunch::pty) ioctl(pty_slave, TIOCSCTTY, 0);
    if (on_a_socket(options.launch)) door_input = door_output = open("/dev/null", O_RDWR);
    int error_fd = error_pipe[1];
    if (options.error_to_caller) {
      error_fd = socket ? door_socket : door_output;
    }
    // Every descriptor handed over is moved clear of 0 to 3 first, so none is overwritten
    // before it is placed.
    constexpr int kClear = 20;
    // F_DUPFD takes the lowest free number from 20 up, and the copy does not carry the
    // close-on-exec flag.
    const int input = fcntl(door_input, F_DUPFD, kClear);
    const int output = fcntl(door_output, F_DUPFD, kClear);
    const int error = fcntl(error_fd, F_DUPFD, kClear);
    const int call = socket ? fcntl(door_socket, F_DUPFD, kClear) : -1;
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(error, STDERR_FILENO);
    if (socket) dup2(call, kInheritedSocketFd);
    // Drops the high copies and whatever else was inherited, such as the pty's master. If the door
    // held the caller's end itself, it would never notice a hang-up.
    close_descriptors_from(socket ? kInheritedSocketFd + 1 : STDERR_FILENO + 1);
    if (chdir(options.working_directory.c_str()) != 0) _exit(126);
    setenv("TERM", options.term.c_str(), 1);
    // These would otherwise leak in from the shell running the tests and could change what the
    // door draws.
    unsetenv("COLORTERM");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    execv(options.program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held this writing end, the error pipe would never reach its end, and
  // wait_for_exit waits for that end.
  close(error_pipe[1]);
  error_fd_ = error_pipe[0];
  if (pty_slave >= 0) close(pty_slave);
  if (options.launch == DoorLaunch::pipes) {
    close(door_input);
    close(door_output);
  }
  // For a door server this is still -1 and the call has no effect; accept_door makes the accepted
  // socket non-blocking itself.
  set_non_blocking(caller_fd_);
  set_non_blocking(error_fd_);
}

DoorSession::~DoorSession() {
  // Once exit_ is set the child has been reaped and its process id may belong to another process,
  // so it must not be signalled.
  if (!exit_ && child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  for (const int fd : {caller_fd_, keys_fd_, error_fd_, launcher_socket_, listener_}) {
    if (fd >= 0) close(fd);
  }
}

void DoorSession::accept_door(std::chrono::milliseconds timeout) {
  pollfd ready{listener_, POLLIN, 0};
  // On a timeout the listener stays in place, so a later call can still accept the door.
  if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return;
  const int caller = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (caller < 0) return;
  const int on = 1;
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  caller_fd_ = keys_fd_ = caller;
  close(listener_);
  listener_ = -1;
}

void DoorSession::type(std::string_view keys) {
  // Keys may be typed before the door has connected, so this waits for the connection first.
  if (listener_ >= 0 && !options_.door_server_closed) accept_door(kGenerousTimeout);
  if (keys_fd_ < 0) return;
  if (!on_a_socket(options_.launch)) {
    write_all(keys_fd_, keys);
    return;
  }
  // Telnet reads a lone 255 as the start of a command. The three bytes 'a', 255, 'b' therefore go
  // out as four: 'a', 255, 255, 'b'.
  std::string escaped;
  for (const char c : keys) {
    escaped += c;
    if (c == kIac) escaped += kIac;
  }
  write_all(keys_fd_, escaped);
}

std::size_t DoorSession::send_now(std::string_view bytes) {
  if (keys_fd_ < 0) return 0;
  // Works on sockets only: on a pty or pipes send fails and the result is 0, the same as when the
  // connection is full.
  const ssize_t n = send(keys_fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void DoorSession::send_raw(std::string_view bytes) {
  if (keys_fd_ >= 0) write_all(keys_fd_, bytes);
}

void DoorSession::hang_up() {
  if (keys_fd_ >= 0 && keys_fd_ != caller_fd_) close(keys_fd_);
  if (caller_fd_ >= 0) close(caller_fd_);
  // With both at -1, later typing is ignored, poll skips the entry and the destructor does not
  // close them again.
  keys_fd_ = caller_fd_ = -1;
}

void DoorSession::take(std::string_view bytes) {
  if (!on_a_socket(options_.launch)) {
    received_ += bytes;
    screen_.feed(bytes);
    return;
  }
  // Only the data goes on to the screen; telnet commands are collected in commands_.
  const std::string data = telnet_.take(bytes, &commands_);
  received_ += data;
  screen_.feed(data);
}

bool DoorSession::pump(std::chrono::milliseconds timeout) {
  // A listener that does not listen (the door server closed) only keeps its port taken.
  const int listener = options_.door_server_closed ? -1 : listener_;
  if (listener >= 0) accept_door(std::chrono::milliseconds(0));
  // poll ignores negative descriptors, so ends that are closed or not yet there need no special
  // case. The listener is watched so that a connecting door ends the wait early; the next pump
  // accepts it.
  pollfd fds[3] = {{caller_fd_, POLLIN, 0}, {error_fd_, POLLIN, 0}, {listener, POLLIN, 0}};
  poll(fds, 3, static_cast<int>(timeout.count()));
  std::string bytes;
  bool open = caller_fd_ >= 0 && read_available(caller_fd_, bytes);
  take(bytes);
  // error_fd_ turning -1 records that every writer of the pipe has closed it and error_output_ is
  // complete.
  if (error_fd_ >= 0 && !read_available(error_fd_, error_output_)) {
    close(error_fd_);
    error_fd_ = -1;
  }
  return open;
}

bool DoorSession::has_ended() const {
  if (exit_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child to be reaped later by wait_for_exit or the destructor. With WNOHANG
  // the call also returns 0 when nothing has ended, leaving si_pid at 0, hence the second test.
  return waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child_;
}

bool DoorSession::running() const {
  return !has_ended();
}

bool DoorSession::wait_for(const std::function<bool(const EmulatedTerminal&)>& ready,
                           std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so even a zero timeout looks at the screen once.
    if (ready(screen_)) return true;
    if (Clock::now() >= deadline) return false;
    if (has_ended()) {
      // The door may have written its last bytes between the previous pump and its end, so they
      // are read before the final answer.
      pump(std::chrono::milliseconds(0));
      return ready(screen_);
    }
    pump(std::chrono::milliseconds(5));
  }
}

bool DoorSession::wait_for_text(int row, int column, std::string_view text,
                                std::chrono::milliseconds timeout) {
  return wait_for(
      [&](const EmulatedTerminal& screen) {
        return screen.text_at(row, column, static_cast<int>(text.size())) == text;
      },
      timeout);
}

bool DoorSession::ended_within(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!has_ended() && Clock::now() < deadline) pump(std::chrono::milliseconds(5));
  return has_ended();
}

ExitResult DoorSession::wait_for_exit(std::chrono::milliseconds timeout) {
  if (exit_) return *exit_;
  // A timeout returns a default result and leaves exit_ unset, so the caller may wait again.
  if (!ended_within(timeout)) return ExitResult{};
  // Everything the door wrote before it ended is in the connection's buffer by now.
  pump(std::chrono::milliseconds(0));
  while (error_fd_ >= 0) pump(std::chrono::milliseconds(50));
  int status = 0;
  waitpid(child_, &status, 0);
  ExitResult result;
  result.exited = WIFEXITED(status);
  // Holds the exit code, or the signal's number when `exited` is false: a door ended by SIGKILL
  // gives 9.
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  exit_ = result;
  return result;
}

bool DoorSession::launcher_reaches_caller(std::string_view text) {
  if (launcher_socket_ < 0 || caller_fd_ < 0) return false;
  if (send(launcher_socket_, text.data(), text.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(text.size())) {
    return false;
  }
  std::string got;
  const auto deadline = Clock::now() + kGenerousTimeout;
  while (got.size() < text.size() && Clock::now() < deadline) {
    pollfd fd{caller_fd_, POLLIN, 0};
    poll(&fd, 1, 50);
    // Reads past take, so this text reaches neither received_ nor the screen. Door output still
    // unread would come first and make the comparison fail, so drain it beforehand, as
    // wait_for_exit does.
    if (!read_available(caller_fd_, got)) break;
  }
  return got == text;
}

}  // namespace bbs::testing
