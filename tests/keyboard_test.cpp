#include "terminal/keyboard.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <future>
#include <string_view>
#include <thread>

#include "support/keystroke_names.h"
#include "terminal/signals.h"
#include "terminal/tty_modes.h"

namespace bbs {
namespace {

Keyboard keyboard_on(int fd, bool is_terminal) {
  Keyboard keyboard;
  keyboard.fd = fd;
  keyboard.is_terminal = is_terminal;
  return keyboard;
}

void write_bytes(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Waits (with a generous limit) until `count` bytes written on the master side of a pty can be
// read on `fd`: the pty hands them over a little later than the write returns.
void wait_until_readable(int fd, int count) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int available = 0;
  while (ioctl(fd, FIONREAD, &available) == 0 && available < count &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(available, count);
}

// Reads keystrokes until `count` have come, waiting as long as it takes for each.
std::string read_keys(Keyboard& keyboard, int count) {
  std::deque<Keystroke> keys;
  while (static_cast<int>(keys.size()) < count) {
    Keystroke key;
    const KeyRead result = read_key(keyboard, -1, key);
    if (result == KeyRead::end_of_input) break;
    if (result == KeyRead::key) keys.push_back(key);
  }
  return testing::key_names(keys);
}

// A pseudo-terminal in the raw modes the show sets: the test types on the master side, the
// keyboard reads the slave side.
struct Pty {
  int master = -1;
  int slave = -1;
  TtyModes modes;
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(take_over_tty(slave, modes));
  }
  ~Pty() {
    if (master >= 0) close(master);
    close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  Keyboard keyboard() const { return keyboard_on(slave, true); }
};

// Redirected input is taken byte by byte, undecoded, up to its end.
TEST(Keyboard, RedirectedInputIsOneKeyPerByte) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Keyboard keyboard = keyboard_on(fds[0], false);
  EXPECT_FALSE(key_waiting(keyboard));  // nothing written yet: answers at once
  write_bytes(fds[1], "ab\r\n\x1b[A\x03\x7f\x08");
  close(fds[1]);
  EXPECT_TRUE(key_waiting(keyboard));
  EXPECT_EQ(read_keys(keyboard, 9), "a b Enter Esc [ A ^C \\x7F Backspace");
  Keystroke key;
  EXPECT_EQ(read_key(keyboard, -1, key), KeyRead::end_of_input);
  EXPECT_TRUE(keyboard.at_end);
  close(fds[0]);
}

TEST(Keyboard, TerminalKeysComeOutDecodedInOrder) {
  Pty pty;
  Keyboard keyboard = pty.keyboard();
  EXPECT_FALSE(key_waiting(keyboard));
  Keystroke key;
  EXPECT_EQ(read_key(keyboard, 0, key), KeyRead::interrupted);  // the time ran out
  const std::string_view typed = "x\x1b[1;5D\xc3\xa9\x1b[?25h\x1b[15;2~y\r";
  write_bytes(pty.master, typed);
  wait_until_readable(pty.slave, static_cast<int>(typed.size()));
  EXPECT_EQ(read_keys(keyboard, 1), "x");
  EXPECT_TRUE(key_waiting(keyboard));
  EXPECT_EQ(read_keys(keyboard, 5), "Ctrl+Left \\x82 Shift+F5 y Enter");
  EXPECT_FALSE(key_waiting(keyboard));
}

// A lone Esc comes out once the short wait has passed; a key typed after it is its own key.
TEST(Keyboard, LoneEscComesOutAfterTheShortWait) {
  Pty pty;
  Keyboard keyboard = pty.keyboard();
  write_bytes(pty.master, "\x1b");
  EXPECT_FALSE(key_waiting(keyboard));  // it may yet begin a sequence
  EXPECT_EQ(read_keys(keyboard, 1), "Esc");
  write_bytes(pty.master, "x");
  EXPECT_EQ(read_keys(keyboard, 1), "x");
}

// Bytes that make no keystroke do not end an unlimited wait: it goes on to the next key.
TEST(Keyboard, UnknownSequenceDoesNotEndTheWait) {
  Pty pty;
  Keyboard keyboard = pty.keyboard();
  write_bytes(pty.master, "\x1b[?1;2c");
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    write_bytes(pty.master, "z");
  });
  Keystroke key;
  const KeyRead result = read_key(keyboard, -1, key);
  typist.join();
  ASSERT_EQ(result, KeyRead::key);
  EXPECT_EQ(testing::key_name(key), "z");
}

// The program's signal handlers, installed for one test and taken away after it.
class InstalledSignalHandlers {
 public:
  InstalledSignalHandlers() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
    install_signal_handlers();
  }
  ~InstalledSignalHandlers() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  InstalledSignalHandlers(const InstalledSignalHandlers&) = delete;
  InstalledSignalHandlers& operator=(const InstalledSignalHandlers&) = delete;

 private:
  static constexpr std::array<int, 7> kSignals = {SIGINT,   SIGTERM, SIGHUP, SIGQUIT,
                                                  SIGWINCH, SIGTSTP, SIGPIPE};
  std::array<struct sigaction, 7> saved_{};
};

// A signal that arrives while the program is busy just before a key wait (a resize redrawn, a
// termination asked for at that moment) ends the wait at once, rather than being seen only
// when a key is pressed.
TEST(Keyboard, ASignalRecordedJustBeforeTheWaitEndsIt) {
  const InstalledSignalHandlers handlers;
  Pty pty;
  Keyboard keyboard = pty.keyboard();
  raise(SIGWINCH);  // handled before raise returns: before the wait begins
  // Should the wait miss the signal, a key typed after a generous while ends it instead.
  std::promise<void> waited;
  std::thread typist([&, done = waited.get_future()] {
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
      write_bytes(pty.master, "k");
    }
  });
  Keystroke key;
  const KeyRead result = read_key(keyboard, -1, key);
  waited.set_value();
  typist.join();
  EXPECT_EQ(result, KeyRead::interrupted);
  EXPECT_TRUE(take_resize_request());
}

TEST(Keyboard, DiscardDropsQueuedAndUnreadKeys) {
  Pty pty;
  Keyboard keyboard = pty.keyboard();
  write_bytes(pty.master, "ab\x1b[");
  wait_until_readable(pty.slave, 4);
  EXPECT_TRUE(key_waiting(keyboard));
  discard_pending_keys(keyboard);
  write_bytes(pty.master, "A");
  EXPECT_EQ(read_keys(keyboard, 1), "A");  // not Up: the half-read sequence went too
}

TEST(Keyboard, HangUpEndsTheInput) {
  Pty pty;
  Keyboard keyboard = pty.keyboard();
  close(pty.master);
  pty.master = -1;
  Keystroke key;
  EXPECT_EQ(read_key(keyboard, -1, key), KeyRead::end_of_input);
  EXPECT_TRUE(keyboard.at_end);
}

}  // namespace
}  // namespace bbs
