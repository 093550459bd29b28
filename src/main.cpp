// bbs-ad: the Ghost Meadow BBS advertisement, played once in the terminal it is started from.
#include <unistd.h>

#include "console/text_console.h"
#include "show/intro_sequence.h"
#include "terminal/host_terminal.h"

int main() {
  bbs::HostTerminal host;
  bbs::host_take_over(host, STDIN_FILENO, STDOUT_FILENO);
  bbs::TextConsole console{host};
  bbs::Pacer pacer{bbs::monotonic_clock()};
  bbs::intro_sequence(console, pacer);
}
