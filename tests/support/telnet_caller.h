// A caller of the served show, of the test's own making: a telnet client that answers the
// server's offers as a BBS terminal does (a terminal type and a window size) or answers nothing
// at all, as a raw TCP client. It keeps every byte received and shows the show's bytes on an
// emulated terminal of the profile its terminal type (or none) chooses: for a BBS terminal, one
// that reads code page 437.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "render/terminal_profile.h"
#include "support/pty_session.h"
#include "support/served_show.h"
#include "support/vterm_screen.h"
#include "telnet_stream.h"

namespace bbs::testing {

enum class CallerAnswers {
  bbs_terminal,  // DO/WILL to every offer, the terminal type, the window size
  nothing,       // never a byte of negotiation
};

struct CallerOptions {
  CallerAnswers answers = CallerAnswers::bbs_terminal;
  std::string terminal_type = "syncterm";
  int columns = 80;
  int rows = 25;
  // When set, the socket's receive buffer is made this small before connecting, for a caller
  // that stops reading.
  int receive_buffer = 0;
  // The character set the server is told to use with --charset, for the emulator to read.
  std::optional<CharacterSet> charset = std::nullopt;
  // How the emulated terminal behaves at its right margin, when not as its family's does (a web
  // client that wraps at once whatever it is told, say).
  std::optional<RightMargin> margin = std::nullopt;
  // When set, the caller reads no faster than this many bits a second, ten bits a byte, counted
  // from the moment it called: a modem behind a relay (with `receive_buffer`, a relay that
  // buffers little).
  int read_bits_per_second = 0;
  // When set, the largest TCP segment the caller takes, as over a real path (loopback's are
  // 64 KiB, so a small receive window there reopens only once almost all of it is read).
  int segment_size = 0;
};

class TelnetCaller {
 public:
  TelnetCaller(const ServedShow& show, CallerOptions options);
  // A caller on a connection made by the test to another server (inetd), which it now owns.
  TelnetCaller(int connection, CallerOptions options);
  ~TelnetCaller();
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  // Types keys: each 255 doubled, as a telnet client sends it.
  void type(std::string_view keys);
  // Sends bytes as they are (commands, subnegotiations, anything).
  void send_raw(std::string_view bytes);
  // Sends as much of `bytes` as the connection takes now, without waiting: how many went.
  std::size_t send_now(std::string_view bytes);
  // Closes the connection.
  void hang_up();
  // Bytes sent and not yet taken by the server's end (SIOCOUTQ).
  int unsent() const;
  // The caller's window takes a new size, and shows scribbles of its own all over (as a
  // terminal reflowing its lines might) until the server draws over them.
  void resize_screen(int rows, int columns);

  // Reads what has come (at a read rate: as much as it allows now), waiting up to `timeout` for
  // it, answering negotiation. False once the server has closed the connection.
  bool pump(std::chrono::milliseconds timeout);
  bool wait_for(const std::function<bool(const EmulatedTerminal&)>& ready,
                std::chrono::milliseconds timeout = kGenerousTimeout);
  bool wait_for_text(int row, int column, std::string_view text,
                     std::chrono::milliseconds timeout = kGenerousTimeout);
  // Reads until the server closes the connection. True if it did within the timeout.
  bool wait_until_closed(std::chrono::milliseconds timeout = kGenerousTimeout);

  // Every byte received, telnet commands included.
  const std::string& received() const { return received_; }
  // The show's bytes: commands and subnegotiations removed, IAC IAC as 255.
  const std::string& data() const { return data_; }
  // Every command received whole, each as its bytes from IAC on.
  const std::vector<std::string>& commands() const { return commands_; }
  const EmulatedTerminal& screen() const { return screen_; }

 private:
  void take(std::string_view bytes);
  void answer(const std::string& command);
  void send_all(std::string_view bytes);

  CallerOptions options_;
  std::chrono::steady_clock::time_point called_ = std::chrono::steady_clock::now();
  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
  std::string data_;
  std::vector<std::string> commands_;
  bench::TelnetStream telnet_;  // the telnet grammar over what came, a command kept until whole
  EmulatedTerminal screen_;
};

// Telnet's bytes, for building what a caller sends.
namespace telnet_bytes {
inline constexpr char IAC = '\xff', SB = '\xfa', SE = '\xf0', WILL = '\xfb', WONT = '\xfc',
                      DO = '\xfd', DONT = '\xfe', NOP = '\xf1';
inline constexpr char ECHO_ = 1, SGA = 3, BINARY = 0, TTYPE = 24, NAWS = 31;
// IAC SB NAWS with the size, any 255 in it doubled, IAC SE.
std::string window_size(int columns, int rows);
}  // namespace telnet_bytes

}  // namespace bbs::testing
