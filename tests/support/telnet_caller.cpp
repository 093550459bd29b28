/*
 * Plays one telnet client over a connected socket. Receiving happens in pump(), which hands the
 * bytes to take(); that separates commands from the show's data, has answer() reply to the
 * commands and feeds the data to the emulated screen. The waiting methods call pump() in short
 * steps, so nothing is read or answered while the test is outside them. closed_ records that
 * either side has ended the call, after which pump() returns false.
 */
#include "support/telnet_caller.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace bbs::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace telnet_bytes;

std::string bytes(std::initializer_list<char> list) {
  // Built from a list, not a C string, because BINARY is 0 and would end a C string early.
  return std::string(list);
}

}  // namespace

std::string telnet_bytes::window_size(int columns, int rows) {
  std::string sb = bytes({IAC, SB, NAWS});
  // Both sizes go high byte first in two bytes, so they must lie in 0 to 65535. 255 columns by 25
  // rows gives 0, 255, 255, 0, 25 between the header and IAC SE.
  for (const int value : {columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF}) {
    sb += static_cast<char>(value);
    if (value == 0xFF) sb += IAC;
  }
  return sb + bytes({IAC, SE});
}

TelnetCaller::TelnetCaller(const ServedShow& show, CallerOptions options)
    : TelnetCaller(show.connect_caller(options.receive_buffer, options.segment_size), options) {}

TelnetCaller::TelnetCaller(int connection, CallerOptions options)
    : options_(std::move(options)),
      fd_(connection),
      screen_(options_.rows, options_.columns,
              profile_for_terminal_type(
                  options_.answers == CallerAnswers::bbs_terminal ? options_.terminal_type : "",
                  options_.charset),
              options_.margin) {
  // The screen above is built from options_, which is declared before it, because the parameter
  // has already been moved from.
  if (fd_ < 0) throw std::runtime_error("could not call the served show");
}

TelnetCaller::~TelnetCaller() {
  if (fd_ >= 0) close(fd_);
}

void TelnetCaller::send_all(std::string_view bytes) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error, where SIGPIPE would kill the
    // test.
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return;  // the server has gone; what it sent is still to be read
    }
  }
}

void TelnetCaller::type(std::string_view keys) {
  std::string escaped;
  for (const char c : keys) {
    escaped += c;
    if (c == IAC) escaped += IAC;
  }
  send_all(escaped);
}

void TelnetCaller::send_raw(std::string_view bytes) {
  send_all(bytes);
}

std::size_t TelnetCaller::send_now(std::string_view bytes) {
  if (fd_ < 0) return 0;
  const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  // A full connection, a failed one and one already hung up all give 0.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

int TelnetCaller::unsent() const {
  int queued = 0;
  if (fd_ < 0 || ioctl(fd_, SIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

void TelnetCaller::hang_up() {
  if (fd_ >= 0) close(fd_);
  // Clearing the descriptor keeps the destructor from closing a number that may by then belong to
  // another file.
  fd_ = -1;
  closed_ = true;
}

void TelnetCaller::resize_screen(int rows, int columns) {
  // Nothing is sent to the server: the test reports the new size itself, with send_raw() and
  // window_size(), which takes columns first. A later DO NAWS is still answered with the size in
  // options_.
  screen_.resize(rows, columns);
  screen_.feed(scribbling(rows, columns));
}

void TelnetCaller::answer(const std::string& command) {
  // Commands without an option byte, such as IAC NOP, need no reply.
  if (options_.answers == CallerAnswers::nothing || command.size() < 3) return;
  const char verb = command[1];
  const char option = command[2];
  if (verb == WILL) {
    const bool wanted = option == ECHO_ || option == SGA || option == BINARY;
    send_all(bytes({IAC, wanted ? DO : DONT, option}));
  } else if (verb == DO) {
    const bool wanted = option == BINARY || option == NAWS || option == TTYPE;
    send_all(bytes({IAC, wanted ? WILL : WONT, option}));
    // The size may be sent once WILL NAWS has been, so it follows at once.
    if (option == NAWS) send_all(window_size(options_.columns, options_.rows));
  } else if (verb == SB && option == TTYPE && command.size() >= 4 && command[3] == 1) {
    // In the terminal type option 1 asks for the name (SEND) and 0 introduces it (IS).
    send_all(bytes({IAC, SB, TTYPE, 0}) + options_.terminal_type + bytes({IAC, SE}));
  }
}

// The show's bytes go to the screen; each command, once whole, is kept and answered.
void TelnetCaller::take(std::string_view bytes) {
  received_ += bytes;
  // A command split over two reads is added to commands_ by the read that completes it, so
  // answering from this index replies to each once.
  const std::size_t known = commands_.size();
  const std::string shown = telnet_.take(bytes, &commands_);
  for (std::size_t i = known; i < commands_.size(); ++i) answer(commands_[i]);
  data_ += shown;
  screen_.feed(shown);
}

bool TelnetCaller::pump(std::chrono::milliseconds timeout) {
  if (fd_ < 0 || closed_) {
    return false;
  }
  std::size_t most = 65536;
  if (options_.read_bits_per_second > 0) {
    // The rate's bytes since the call began, less those read: none now, and the wait is a sleep
    // until the next one is due.
    const auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - called_);
    // At 2400 bits a second 240 bytes are due each second: after 500,000 microseconds 120 are
    // allowed, and with 100 received 20 may be read now. received_ counts telnet commands too, as
    // a real line would carry them.
    const auto allowed = static_cast<std::size_t>(
        static_cast<long long>(options_.read_bits_per_second / 10) * since.count() / 1'000'000);
    most = std::min(most, allowed > received_.size() ? allowed - received_.size() : 0);
    if (most == 0) {
      std::this_thread::sleep_for(
          std::min<std::chrono::milliseconds>(timeout, std::chrono::milliseconds(5)));
      return true;
    }
  }
  pollfd pfd{fd_, POLLIN, 0};
  // A timeout is no sign of a closed connection, so the answer is still true.
  if (poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[65536];
  const ssize_t n = recv(fd_, buffer, most, 0);
  if (n > 0) {
    take(std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  // Reached on end of file or an error other than EINTR; the descriptor stays open until hang_up()
  // or the destructor.
  closed_ = true;
  return false;
}

bool TelnetCaller::wait_for(const std::function<bool(const EmulatedTerminal&)>& ready,
                            std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ready(screen_)) {
    if (Clock::now() >= deadline) return false;
    // When the server closes, the condition is tested once more on the final screen.
    if (!pump(std::chrono::milliseconds(10))) return ready(screen_);
  }
  return true;
}

bool TelnetCaller::wait_for_text(int row, int column, std::string_view text,
                                 std::chrono::milliseconds timeout) {
  int length = 0;
  // Counts characters, not bytes, by leaving out UTF-8 continuation bytes: for C3 A9 the first
  // byte counts and the second, 10xxxxxx, does not, giving 1.
  for (const char c : text) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return wait_for(
      [&](const EmulatedTerminal& screen) { return screen.text_at(row, column, length) == text; },
      timeout);
}

bool TelnetCaller::wait_until_closed(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Also true at once after hang_up(), since pump() then returns false without reading.
    if (!pump(std::chrono::milliseconds(10))) return true;
  }
  return false;
}

}  // namespace bbs::testing
