#include "door/door_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "console/error_locations.h"
#include "console/error_messages.h"
#include "console/program_end.h"
#include "console/text_console.h"
#include "door/door_ending.h"
#include "door/door_terminal.h"
#include "door/drop_file.h"
#include "host/call_log.h"
#include "host/error_line.h"
#include "host/host_core.h"
#include "host/output_port.h"
#include "host/signals.h"
#include "render/terminal_families.h"
#include "show/intro_sequence.h"
#include "telnet/telnet_host.h"
#include "terminal/host_terminal.h"

namespace bbs {
namespace {

int refuse(const DoorRequest& request, const DropFileError& error) {
  write_error_line(STDERR_FILENO, drop_file_error_line(request.drop_file, error));
  return kDoorRefused;
}

// Standard input is a terminal, a pipe or a socket: where a BBS puts a caller.
bool connection_on_standard_input(const DoorRequest& request) {
  struct stat status {};
  return !request.input_closed && fstat(STDIN_FILENO, &status) == 0 &&
         (isatty(STDIN_FILENO) == 1 || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

[[noreturn]] void play(TextConsole& console, const TerminalProfile& profile,
                       const Advertisement& ad) {
  console.plain_lines = capabilities_of(profile.family).plain_lines;
  Pacer pacer;
  play_timeline(console, pacer, ad);
  end_door_show(console);
}

// The caller on the socket the BBS handed over, its telnet already negotiated.
[[noreturn]] void play_on_socket(const DoorRequest& request, const DropFile& file, int fd,
                                 int key_wait_seconds, const TerminalProfile& profile) {
  TelnetHost host;
  host.record.node = file.node;
  host.record.user = file.user;
  host.record.ad = request.ad_logged;
  telnet_take_over_negotiated(host, fd, key_wait_seconds, profile);
  TextConsole console{host};
  play(console, profile, request.ad != nullptr ? *request.ad : built_in_ad());
}

// A caller on standard input and output who has gone counts as hung up: the input ended, the
// hang-up signal came, or a write failed.
std::optional<CallerGone> terminal_caller_gone(const HostTerminal& host) {
  if (host.core.keys.at_end || pending_termination_signal() == SIGHUP || host.core.output.gone) {
    return CallerGone::hung_up;
  }
  return std::nullopt;
}

// The caller on standard input and output: a terminal (the BBS's pty) taken over as the program's
// own, or pipes or a socket whose bytes are a terminal's keys all the same.
[[noreturn]] void play_on_standard_streams(const DoorRequest& request, const DropFile& file,
                                           int key_wait_seconds, const TerminalProfile& profile) {
  HostTerminal host;
  host.door_caller = true;
  CallRecord record;
  record.peer = peer_of(STDIN_FILENO);
  record.node = file.node;
  record.user = file.user;
  record.ad = request.ad_logged;
  host.after_give_back = [&host, &record] {
    if (!record.ending.empty()) return;  // given back before, for a stop
    log_call_end(host.core, record, terminal_caller_gone(host));
  };
  if (request.input_closed || request.output_closed) lose_output(host.core.output);
  const bool raw = host_take_over(host, STDIN_FILENO, STDOUT_FILENO, profile);
  host.core.keys.one_key_per_byte = false;
  host.keyboard.reads_ahead = true;
  host.core.idle.seconds = key_wait_seconds;
  TextConsole console{host};
  if (!raw) {
    fatal_error_report(console, kDeviceIoError, kLocationTakeOver,
                       "the terminal's keyboard could not be switched to raw input");
  }
  play(console, profile, request.ad != nullptr ? *request.ad : built_in_ad());
}

}  // namespace

int run_door(const DoorRequest& request) {
  const DropFileRead read = read_drop_file(request.drop_file);
  if (!read.file) return refuse(request, read.error);
  const DropFile& file = *read.file;
  const TerminalProfile profile =
      door_profile(file.emulation, request.charset, request.terminal_type);
  const int key_wait_seconds =
      door_key_wait_seconds(request.idle_seconds.value_or(kDefaultIdleSeconds), file.minutes_left);
  if (file.socket_handle && is_socket(*file.socket_handle)) {
    play_on_socket(request, file, *file.socket_handle, key_wait_seconds, profile);
  }
  // Some BBSes name the call's socket while they hand the caller over on a pty or pipes: a
  // handle not inherited, with a connection on standard input, is that.
  if (file.socket_handle && !connection_on_standard_input(request)) {
    return refuse(request, {kDoor32SysHandleLine,
                            "handle " + std::to_string(*file.socket_handle) +
                                " is not an open socket, and standard input is no connection"});
  }
  play_on_standard_streams(request, file, key_wait_seconds, profile);
}

}  // namespace bbs
