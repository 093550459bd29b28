/*
 * Runs the show as a child process on one end of a loopback TCP connection and plays the caller on
 * the other. Each chunk received is logged raw with its time, then stripped of telnet commands and
 * fed to an emulated terminal; what that terminal shows decides when a key is sent. The call ends
 * when the connection does or when the timeout kills the child, which is then reaped and its
 * outcome turned into the failure text.
 */
#include "slow_caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "ad/advertisement.h"
#include "render/terminal_profile.h"
#include "show_script.h"
#include "telnet_stream.h"

namespace bbs::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Looks at the emulated screen and not at the bytes, so a prompt split over several reads, or
// drawn with cursor moves in between, is still found.
bool shows_prompt(const testing::EmulatedTerminal& screen) {
  return screen.text_at(kPromptRow, kPromptColumn, static_cast<int>(kPromptText.size())) ==
         kPromptText;
}

bool shows_credits(const testing::EmulatedTerminal& screen) {
  return screen.text_at(1, 1, static_cast<int>(kCreditLine1.size())) == kCreditLine1 &&
         screen.text_at(2, 1, static_cast<int>(kCreditLine2.size())) == kCreditLine2;
}

double seconds_since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// MSG_NOSIGNAL turns a connection the show has already closed into an error return; without it
// SIGPIPE could end the whole benchmark. Only an interrupted send is repeated.
void send_key(int fd, std::string_view key) {
  while (send(fd, key.data(), key.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

// A loopback connection: the caller's end (its receive buffer and segment size set before it
// connects) and the show's. Both close on exec, so that no other call's show holds them open.
bool connect_pair(const SlowCallOptions& options, int& caller, int& show, std::string& failure) {
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is left at zero, so the system picks a free one and getsockname reads it back for the
  // connect below. Calls running side by side therefore do not compete for a port.
  if (server < 0 || bind(server, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
      listen(server, 1) != 0 ||
      getsockname(server, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    failure = std::string("listen: ") + std::strerror(errno);
    if (server >= 0) close(server);
    return false;
  }
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // TCP settles the window scale and the segment size in the handshake, which is why both options
  // come before connect.
  if (options.receive_buffer > 0) {
    setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer,
               sizeof options.receive_buffer);
  }
  if (options.segment_size > 0) {
    setsockopt(caller, IPPROTO_TCP, TCP_MAXSEG, &options.segment_size, sizeof options.segment_size);
  }
  // The listen backlog completes this connection before accept4 runs, so one thread can open both
  // ends in turn.
  if (connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    failure = std::string("connect: ") + std::strerror(errno);
    close(caller);
    close(server);
    return false;
  }
  show = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
  close(server);
  if (show < 0) {
    failure = std::string("accept: ") + std::strerror(errno);
    close(caller);
    return false;
  }
  return true;
}

// Starts the show with `connection` as its standard input and output, in the art folder. The
// child does only what is safe after a fork in a program with threads.
pid_t start_show(const SlowCallOptions& options, int connection) {
  // The strings and the pointer array are built before the fork, because another thread may hold
  // the allocator's lock at that moment and the child could then hang on an allocation. argv
  // points into `arguments`, which must not change once the pointers are taken.
  std::vector<std::string> arguments = {options.program.string(), "--telnet"};
  if (options.baud > 0) {
    arguments.emplace_back("--baud");
    arguments.push_back(std::to_string(options.baud));
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string art = options.art.string();
  const pid_t child = fork();
  if (child == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so the show keeps its standard input
    // and output while the original descriptor closes at execv.
    dup2(connection, STDIN_FILENO);
    dup2(connection, STDOUT_FILENO);
    // _exit leaves the parent's exit handlers and unflushed output alone. Either exit closes the
    // connection before anything is shown, so play_slow_call reports that the prompt never
    // appeared.
    if (chdir(art.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

}  // namespace

std::string telnet_data(std::string_view received) {
  return TelnetStream{}.take(received);
}

std::unique_ptr<testing::EmulatedTerminal> caller_terminal() {
  return std::make_unique<testing::EmulatedTerminal>(kRows, kColumns,
                                                     profile_for_terminal_type(""));
}

SlowCall play_slow_call(const SlowCallOptions& options) {
  SlowCall call;
  // Made before anything can fail, so that even a failed call has a screen to compare.
  call.screen = caller_terminal();
  int fd = -1;
  int connection = -1;
  if (!connect_pair(options, fd, connection, call.failure)) return call;
  const SteadyClock::time_point start = SteadyClock::now();
  const pid_t show = start_show(options, connection);
  // The parent must drop its copy of the show's end, or recv would not see the stream end when the
  // show exits.
  close(connection);
  if (show < 0) {
    call.failure = std::string("fork: ") + std::strerror(errno);
    close(fd);
    return call;
  }
  // One parser serves the whole call, as a telnet command may be split between two reads.
  TelnetStream telnet;
  std::vector<char> buffer(65536);
  for (;;) {
    if (SteadyClock::now() - start > options.timeout) {
      kill(show, SIGKILL);
      call.failure = "timed out";
      break;
    }
    std::size_t most = buffer.size();
    if (options.read_bits_per_second > 0) {
      // The rate's bytes since the call began, less those taken: none now, and the caller
      // sleeps until the next one is due.
      const auto allowed =
          static_cast<long long>(options.read_bits_per_second / 10 * seconds_since(start));
      // At 2400 bits a second the caller may take 240 bytes a second: 2 s into the call 480 are
      // allowed, and with 450 taken the next recv asks for at most 30.
      const auto taken = static_cast<long long>(call.received.size());
      if (allowed <= taken) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      most = std::min(most, static_cast<std::size_t>(allowed - taken));
    }
    pollfd ready{fd, POLLIN, 0};
    // The short wait brings the loop back to the timeout check even when the show is silent.
    if (poll(&ready, 1, 10) <= 0) continue;
    const ssize_t n = recv(fd, buffer.data(), most, 0);
    if (n < 0 && errno == EINTR) continue;
    const double at = seconds_since(start);
    if (n <= 0) {
      call.closed_s = at;
      break;
    }
    call.received.append(buffer.data(), static_cast<std::size_t>(n));
    const auto total = static_cast<long long>(call.received.size());
    call.reads.push_back({at, total});
    call.screen->feed(telnet.take(std::string_view(buffer.data(), static_cast<std::size_t>(n))));
    // Each time is set once, so each key is sent once. The credits are looked for only in reads
    // after the one that showed the prompt.
    if (!call.prompt_s && shows_prompt(*call.screen)) {
      call.prompt_s = at;
      call.bytes_at_enter = total;
      send_key(fd, "\r");
    } else if (call.prompt_s && !call.credits_s && shows_credits(*call.screen)) {
      call.credits_s = at;
      send_key(fd, " ");
    }
  }
  close(fd);
  int status = 0;
  waitpid(show, &status, 0);
  // A timeout keeps its own message; otherwise the earliest stage that was not reached names the
  // failure, and the exit status counts only when both screens appeared.
  if (!call.failure.empty()) return call;
  if (!call.prompt_s) {
    call.failure = "the prompt never appeared";
  } else if (!call.credits_s) {
    call.failure = "the credits never appeared";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    call.failure = "the show ended with status " + std::to_string(status);
  }
  return call;
}

}  // namespace bbs::bench
