// The key buffer and the keyboard that fills it: bytes taken from the input as they arrive, with
// their arrival times, decoded only when the prompt asks; and the host terminal's key wait over a
// real pseudo-terminal.
#include "keys/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/fake_clock.h"
#include "support/keystroke_names.h"
#include "support/signal_handlers.h"
#include "terminal/host_terminal.h"
#include "terminal/tty_modes.h"

namespace bbs {
namespace {

using std::chrono::milliseconds;

// A keyboard on `fd` and the buffer it fills, as the host terminal sets them up.
struct Input {
  Keyboard keyboard;
  KeyBuffer keys;
};

Input keyboard_on(int fd, bool is_terminal) {
  Input input;
  input.keyboard.fd = fd;
  input.keyboard.is_terminal = is_terminal;
  input.keyboard.reads_ahead = is_terminal;
  input.keys.one_key_per_byte = !is_terminal;
  return input;
}

void take_typed_bytes(Input& input, Nanoseconds now) {
  take_typed_bytes(input.keyboard, input.keys, now);
}

int keyboard_input_to_watch(const Input& input, bool prompt_asks) {
  return keyboard_input_to_watch(input.keyboard, input.keys, prompt_asks);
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
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_GE(available, count);
}

// Every keystroke decoded by `now`, by name.
std::string keys_by(KeyBuffer& keyboard, Nanoseconds now) {
  std::deque<Keystroke> keys;
  key_waiting(keyboard, now);
  while (const std::optional<Keystroke> key = take_key(keyboard)) keys.push_back(*key);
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
  Input keyboard() const { return keyboard_on(slave, true); }
};

// Bytes as typed, each with its moment, and the keys they give. A byte that comes within the
// short wait of the one before it continues a key; one that comes later begins a key of its
// own, so a lone Esc is Esc however long the show kept it waiting.
TEST(Keyboard, ArrivalTimesTellALoneEscFromTheStartOfAKey) {
  struct Typed {
    std::string_view bytes;
    int at_ms;
  };
  struct Case {
    std::vector<Typed> typed;
    int decoded_at_ms;
    std::string_view keys;
  };
  const Case cases[] = {
      {{{"\x1b", 0}, {"x", 1000}}, 1000, "Esc x"},
      {{{"\x1b", 0}, {"x", 10}}, 1000, "Alt+x"},
      {{{"\x1b", 0}, {"x", 50}}, 1000, "Alt+x"},  // just within the short wait
      {{{"\x1b", 0}, {"x", 51}}, 1000, "Esc x"},
      {{{"\x1b", 0}, {"[", 1000}, {"D", 2000}}, 3000, "Esc [ D"},
      {{{"\x1b", 0}, {"[", 10}, {"D", 20}}, 3000, "Left"},
      {{{"\x1b[D", 0}}, 3000, "Left"},
      {{{"\x1b[", 0}, {"D", 1000}}, 3000, "Other D"},  // Alt+[, a key the editor ignores
      {{{"\x1b", 0}}, 40, ""},                         // its rest may still come
      {{{"\x1b", 0}}, 60, "Esc"},                      // no longer
      {{{"\xc3", 0}, {"\xa9", 1000}}, 3000, ""},       // a broken character is dropped
      {{{"a", 0}, {"\x1b", 500}, {"b", 510}, {"\r", 2000}}, 3000, "a Alt+b Enter"},
  };
  for (const Case& c : cases) {
    KeyBuffer keyboard;
    std::string trace;
    for (const Typed& t : c.typed) {
      trace += std::string(t.bytes) + "@" + std::to_string(t.at_ms) + " ";
      take_bytes(keyboard,
                 std::span(reinterpret_cast<const std::uint8_t*>(t.bytes.data()), t.bytes.size()),
                 milliseconds(t.at_ms));
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(keys_by(keyboard, milliseconds(c.decoded_at_ms)), c.keys);
  }
}

TEST(Keyboard, AHeldStartOfAKeyIsOverdueJustAfterTheShortWait) {
  KeyBuffer keyboard;
  EXPECT_EQ(rest_of_key_due(keyboard), std::nullopt);
  const std::uint8_t esc = 0x1b;
  take_bytes(keyboard, std::span(&esc, 1), milliseconds(100));
  EXPECT_FALSE(key_waiting(keyboard, milliseconds(100) + kRestOfKeyWait));
  ASSERT_TRUE(rest_of_key_due(keyboard).has_value());
  EXPECT_EQ(*rest_of_key_due(keyboard), milliseconds(100) + kRestOfKeyWait + Nanoseconds(1));
  EXPECT_EQ(keys_by(keyboard, *rest_of_key_due(keyboard)), "Esc");
}

// Redirected input is read only when the prompt asks for a key; a terminal is watched all the
// time, unless the buffer is full or the input has ended.
TEST(Keyboard, RedirectedInputIsNotReadBeforeThePrompt) {
  Input redirected = keyboard_on(5, false);
  EXPECT_EQ(keyboard_input_to_watch(redirected, false), -1);
  EXPECT_EQ(keyboard_input_to_watch(redirected, true), 5);
  Input terminal = keyboard_on(6, true);
  EXPECT_EQ(keyboard_input_to_watch(terminal, false), 6);
  terminal.keys.typed.resize(kTypedBytesCapacity);
  EXPECT_EQ(keyboard_input_to_watch(terminal, false), -1);
  Input ended = keyboard_on(7, true);
  ended.keys.at_end = true;
  EXPECT_EQ(keyboard_input_to_watch(ended, true), -1);
}

// Redirected input is taken byte by byte, undecoded, up to its end.
TEST(Keyboard, RedirectedInputIsOneKeyPerByte) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Input keyboard = keyboard_on(fds[0], false);
  write_bytes(fds[1], "ab\r\n\x1b[A\x03\x7f\x08");
  close(fds[1]);
  while (!keyboard.keys.at_end) take_typed_bytes(keyboard, Nanoseconds(0));
  EXPECT_EQ(keys_by(keyboard.keys, Nanoseconds(0)), "a b Enter Esc [ A ^C \\x7F Backspace");
  close(fds[0]);
}

TEST(Keyboard, TerminalKeysAreTakenAsTypedAndDecodedInOrder) {
  Pty pty;
  Input keyboard = pty.keyboard();
  const std::string_view typed = "x\x1b[1;5D\xc3\xa9\x1b[?25h\x1b[15;2~y\r";
  write_bytes(pty.master, typed);
  wait_until_readable(pty.slave, static_cast<int>(typed.size()));
  take_typed_bytes(keyboard, milliseconds(7));
  EXPECT_EQ(keyboard.keys.typed.size(), typed.size());
  EXPECT_EQ(keyboard.keys.typed.back().arrived, milliseconds(7));
  EXPECT_EQ(keys_by(keyboard.keys, milliseconds(7)), "x Ctrl+Left \\x82 Shift+F5 y Enter");
}

// What does not fit the buffer stays in the terminal's queue until there is room; it came
// right behind the bytes before it, so a key split at the edge of the buffer is one key.
TEST(Keyboard, WhatDoesNotFitStaysInTheTerminalsQueue) {
  Pty pty;
  Input keyboard = pty.keyboard();
  const std::string typed = std::string(kTypedBytesCapacity - 1, 'a') + "\x1b[A" + "bc";
  write_bytes(pty.master, typed);
  wait_until_readable(pty.slave, static_cast<int>(typed.size()));
  take_typed_bytes(keyboard, milliseconds(0));
  EXPECT_EQ(keyboard.keys.typed.size(), kTypedBytesCapacity);
  EXPECT_EQ(keyboard_input_to_watch(keyboard, false), -1);
  int left = 0;
  ASSERT_EQ(ioctl(pty.slave, FIONREAD, &left), 0);
  EXPECT_EQ(left, 4);

  // Long after, the prompt takes the keys: the Esc at the end of the buffer is not overdue.
  EXPECT_EQ(keys_by(keyboard.keys, milliseconds(5000)).size(), (kTypedBytesCapacity - 1) * 2 - 1);
  EXPECT_EQ(keyboard_input_to_watch(keyboard, false), pty.slave);
  take_typed_bytes(keyboard, milliseconds(5000));
  EXPECT_EQ(keys_by(keyboard.keys, milliseconds(5000)), "Up b c");
}

TEST(Keyboard, DiscardDropsDecodedTakenAndUnreadKeys) {
  Pty pty;
  Input keyboard = pty.keyboard();
  write_bytes(pty.master, "ab\x1b[");
  wait_until_readable(pty.slave, 4);
  take_typed_bytes(keyboard, milliseconds(0));
  EXPECT_TRUE(key_waiting(keyboard.keys, milliseconds(0)));
  write_bytes(pty.master, "cd");
  wait_until_readable(pty.slave, 2);
  discard_keys(keyboard.keys);
  discard_unread_input(keyboard.keyboard);
  EXPECT_FALSE(key_waiting(keyboard.keys, milliseconds(1000)));
  write_bytes(pty.master, "A");
  wait_until_readable(pty.slave, 1);
  take_typed_bytes(keyboard, milliseconds(1000));
  EXPECT_EQ(keys_by(keyboard.keys, milliseconds(1000)), "A");  // not Up: the half-read key went too
}

// Once a full buffer is dropped, with what the terminal still held behind it, nothing is held
// back any more: the next key's bytes are timed from when they come, so a key whose rest follows
// within the short wait is one key, and a lone Esc is Esc once the short wait has passed.
TEST(Keyboard, ADiscardOfAFullBufferForgetsWhatWasHeldBack) {
  Pty pty;
  Input keyboard = pty.keyboard();
  const std::string typed_ahead(kTypedBytesCapacity + 100, 'a');
  write_bytes(pty.master, typed_ahead);
  wait_until_readable(pty.slave, static_cast<int>(typed_ahead.size()));
  take_typed_bytes(keyboard, milliseconds(0));
  ASSERT_EQ(keyboard.keys.typed.size(), kTypedBytesCapacity);
  discard_keys(keyboard.keys);
  discard_unread_input(keyboard.keyboard);

  const auto type_at = [&](std::string_view bytes, int at_ms) {
    write_bytes(pty.master, bytes);
    wait_until_readable(pty.slave, static_cast<int>(bytes.size()));
    take_typed_bytes(keyboard, milliseconds(at_ms));
  };
  type_at("\x1b", 1000);
  EXPECT_EQ(keys_by(keyboard.keys, milliseconds(1010)), "") << "the rest of the key may come";
  type_at("[A", 1010);
  EXPECT_EQ(keys_by(keyboard.keys, milliseconds(1010)), "Up");
  type_at("\x1b", 2000);
  EXPECT_EQ(keys_by(keyboard.keys, milliseconds(2040)), "");
  EXPECT_EQ(keys_by(keyboard.keys, milliseconds(2060)), "Esc");
}

TEST(Keyboard, HangUpEndsTheInput) {
  Pty pty;
  Input keyboard = pty.keyboard();
  write_bytes(pty.master, "\x1b");
  wait_until_readable(pty.slave, 1);
  take_typed_bytes(keyboard, milliseconds(0));
  close(pty.master);
  pty.master = -1;
  take_typed_bytes(keyboard, milliseconds(1));
  EXPECT_TRUE(keyboard.keys.at_end);
  EXPECT_EQ(keyboard_input_to_watch(keyboard, true), -1);
  EXPECT_EQ(keys_by(keyboard.keys, milliseconds(1)), "Esc")
      << "what was held is taken as it stands";
}

// The host terminal over a pseudo-terminal, its screen thrown away: its key wait.
struct PtyHost {
  testing::InstalledSignalHandlers handlers;
  Pty pty;
  HostTerminal host;
  int screen = open("/dev/null", O_WRONLY | O_CLOEXEC);
  PtyHost() { EXPECT_TRUE(host_take_over(host, pty.slave, screen)); }
  ~PtyHost() { close(screen); }
  PtyHost(const PtyHost&) = delete;
  PtyHost& operator=(const PtyHost&) = delete;
};

// A lone Esc at the prompt comes out once the short wait has passed, with no key after it.
TEST(HostKeyWait, ALoneEscComesOutAfterTheShortWait) {
  PtyHost terminal;
  write_bytes(terminal.pty.master, "\x1b");
  Keystroke key;
  ASSERT_EQ(terminal.host.read_key(-1, key), KeyRead::key);
  EXPECT_EQ(testing::key_name(key), "Esc");
  write_bytes(terminal.pty.master, "x");
  ASSERT_EQ(terminal.host.read_key(-1, key), KeyRead::key);
  EXPECT_EQ(testing::key_name(key), "x");
}

// Bytes that make no keystroke do not end an unlimited wait: it goes on to the next key.
TEST(HostKeyWait, AnUnknownSequenceDoesNotEndTheWait) {
  PtyHost terminal;
  write_bytes(terminal.pty.master, "\x1b[?1;2c");
  std::thread typist([&] {
    std::this_thread::sleep_for(milliseconds(200));
    write_bytes(terminal.pty.master, "z");
  });
  Keystroke key;
  const KeyRead result = terminal.host.read_key(-1, key);
  typist.join();
  ASSERT_EQ(result, KeyRead::key);
  EXPECT_EQ(testing::key_name(key), "z");
}

// A signal that arrives while the program is busy just before a key wait (a resize redrawn, a
// termination asked for at that moment) ends the wait at once, rather than being seen only
// when a key is pressed.
TEST(HostKeyWait, ASignalRecordedJustBeforeTheWaitEndsIt) {
  PtyHost terminal;
  raise(SIGWINCH);  // handled before raise returns: before the wait begins
  // Should the wait miss the signal, a key typed after a generous while ends it instead.
  std::promise<void> waited;
  std::thread typist([&, done = waited.get_future()] {
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
      write_bytes(terminal.pty.master, "k");
    }
  });
  Keystroke key;
  const KeyRead result = terminal.host.read_key(-1, key);
  waited.set_value();
  typist.join();
  EXPECT_EQ(result, KeyRead::interrupted);
  EXPECT_TRUE(take_resize_request());
}

// A key wait with no limit gives up after the idle limit, when one is set: the program then ends
// as if the terminal had gone (and gives it back on its way out). A wait with a limit of its own
// is no idle wait.
TEST(HostKeyWait, TheIdleLimitEndsAnUnlimitedWait) {
  PtyHost terminal;
  testing::FakeClock fake;
  terminal.host.core.clock = fake.clock();
  terminal.host.core.idle.seconds = 2;
  Keystroke key;
  EXPECT_EQ(terminal.host.read_key(500, key), KeyRead::interrupted);
  EXPECT_FALSE(terminal.host.core.idle.expired);
  const Nanoseconds began = fake.now();
  EXPECT_EQ(terminal.host.read_key(-1, key), KeyRead::interrupted);
  EXPECT_TRUE(terminal.host.core.idle.expired);
  EXPECT_EQ(fake.now(), began + std::chrono::seconds(2));
  EXPECT_EQ(terminal.host.handle_events(1, 1).kind, HostEvent::Kind::gone);
}

// Each key starts the idle limit again: a slow typist, each key a little under the limit after
// the one before, is never cut off mid-line; the limit runs out its whole length after the last.
TEST(HostKeyWait, EachKeyStartsTheIdleLimitAgain) {
  PtyHost terminal;
  testing::FakeClock fake;
  terminal.host.core.clock = fake.clock();
  terminal.host.core.idle.seconds = 2;
  const Nanoseconds began = fake.now();
  constexpr milliseconds kApart(1500);
  Keystroke key;
  for (int typed = 1; typed <= 3; ++typed) {
    fake.at(began + typed * kApart, [&] {
      write_bytes(terminal.pty.master, "a");
      wait_until_readable(terminal.pty.slave, 1);
    });
    ASSERT_EQ(terminal.host.read_key(-1, key), KeyRead::key) << "key " << typed;
    EXPECT_EQ(fake.now(), began + typed * kApart);
  }
  EXPECT_EQ(terminal.host.read_key(-1, key), KeyRead::interrupted);
  EXPECT_TRUE(terminal.host.core.idle.expired);
  EXPECT_EQ(fake.now(), began + 3 * kApart + std::chrono::seconds(2));
}

TEST(HostKeyWait, AHangUpEndsTheInput) {
  PtyHost terminal;
  close(terminal.pty.master);
  terminal.pty.master = -1;
  Keystroke key;
  EXPECT_EQ(terminal.host.read_key(-1, key), KeyRead::end_of_input);
}

}  // namespace
}  // namespace bbs
