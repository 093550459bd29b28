#include "door/door_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include "console/text_console.h"
#include "door/door_ending.h"
#include "door/door_terminal.h"
#include "door/drop_file.h"
#include "show/intro_sequence.h"
#include "telnet/telnet_host.h"
#include "terminal/error_line.h"

namespace bbs {
namespace {

int refuse(const DoorRequest& request, const DropFileError& error) {
  write_error_line(STDERR_FILENO, drop_file_error_line(request.drop_file, error));
  return kDoorRefused;
}

bool open_socket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

[[noreturn]] void play(TextConsole& console) {
  Pacer pacer;
  play_show(console, pacer);
  end_door_show(console);
}

// The caller on the socket the BBS handed over, its telnet already negotiated.
[[noreturn]] void play_on_socket(const DropFile& file, int fd, int key_wait_seconds,
                                 const TerminalProfile& profile) {
  TelnetHost host;
  host.record.node = file.node;
  host.record.user = file.user;
  telnet_take_over_negotiated(host, fd, key_wait_seconds, profile);
  TextConsole console{host};
  play(console);
}

}  // namespace

int run_door(const DoorRequest& request) {
  const DropFileRead read = read_drop_file(request.drop_file);
  if (!read.file) return refuse(request, read.error);
  const DropFile& file = *read.file;
  const std::optional<TerminalProfile> profile = door_profile(file.emulation, request.charset);
  if (!profile) {
    return refuse(request, {emulation_line(file.kind),
                            "an ASCII caller: the show is sent to ANSI terminals only"});
  }
  const int key_wait_seconds =
      door_key_wait_seconds(request.idle_seconds.value_or(kDefaultIdleSeconds), file.minutes_left);
  if (file.socket_handle) {
    if (!open_socket(*file.socket_handle)) {
      return refuse(request,
                    {kDoor32SysHandleLine,
                     "handle " + std::to_string(*file.socket_handle) + " is not an open socket"});
    }
    play_on_socket(file, *file.socket_handle, key_wait_seconds, *profile);
  }
  return refuse(request, {0, "the caller on standard input and output is not served yet"});
}

}  // namespace bbs
