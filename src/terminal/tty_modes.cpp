#include "terminal/tty_modes.h"

#include <unistd.h>
#include <cerrno>

#include "host/signals.h"

namespace bbs {

bool take_over_tty(int fd, TtyModes& modes) {
  termios current{};
  if (tcgetattr(fd, &current) != 0) return false;
  modes.as_found = current;
  modes.saved = true;
  termios raw = current;
  // Keys are read one by one as typed, unseen: Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+V and Ctrl+Z reach
  // the line editor as keys instead of acting on the terminal, and Enter arrives as byte 13.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  const TerminalChangeStopsInTheBackground until_in_the_foreground;
  while (tcsetattr(fd, TCSANOW, &raw) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void give_back_tty(int fd, const TtyModes& modes) {
  if (!modes.saved) return;
  const TerminalChangeStopsInTheBackground until_in_the_foreground;
  while (tcsetattr(fd, TCSANOW, &modes.as_found) != 0) {
    if (errno != EINTR) return;
  }
}

}  // namespace bbs
