#include "door/door_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "console/program_end.h"
#include "console/text_console.h"
#include "door/door_refusal.h"
#include "door/door_server.h"
#include "door/door_socket.h"
#include "door/door_terminal.h"
#include "door/drop_file.h"
#include "host/call_log.h"
#include "host/host_core.h"
#include "host/pending_output.h"
#include "host/signals.h"
#include "render/terminal_families.h"
#include "show/credits_hold.h"
#include "show/intro_sequence.h"
#include "telnet/telnet_host.h"
#include "terminal/host_terminal.h"

namespace bbs {
namespace {

// The descriptors the caller may be on: standard input and output, and the socket the drop file
// names.
struct CallerDescriptors {
  int fds[3] = {STDIN_FILENO, STDOUT_FILENO, -1};
};

int refuse(std::string_view line, const CallerDescriptors& caller) {
  say_door_refused(line, caller.fds);
  return kDoorRefused;
}

int refuse(const DoorRequest& request, const DropFileError& error,
           const CallerDescriptors& caller) {
  return refuse(drop_file_error_line(request.drop_file, error), caller);
}

// Standard input is a terminal, a pipe or a socket: where a BBS puts a caller.
bool connection_on_standard_input(const DoorRequest& request) {
  struct stat status {};
  return !request.input_closed && fstat(STDIN_FILENO, &status) == 0 &&
         (isatty(STDIN_FILENO) == 1 || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// Keys can come on standard input: it was open at the start, and is no device that is not a
// terminal (/dev/null, where a board that hands the caller over by socket puts it).
bool keys_on_standard_input(const DoorRequest& request) {
  struct stat status {};
  return !request.input_closed && fstat(STDIN_FILENO, &status) == 0 &&
         (!S_ISCHR(status.st_mode) || isatty(STDIN_FILENO) == 1);
}

// What is wrong with a drop file that puts the caller on standard input when no key can come
// from there: the line that says so.
DropFileError no_caller_on_standard_input(const DropFile& file) {
  constexpr std::string_view kBut =
      " puts the caller on standard input, and standard input is no terminal, pipe, socket or "
      "file";
  if (file.kind == DropFileKind::door_sys) return {1, "the COM port" + std::string(kBut)};
  if (file.local) return {1, "comm type 0 (local)" + std::string(kBut)};
  return {kDoor32SysHandleLine, "a handle below 0" + std::string(kBut)};
}

[[noreturn]] void play(TextConsole& console, const TerminalProfile& profile,
                       const Advertisement& ad) {
  console.plain_lines = capabilities_of(profile.family).plain_lines;
  Pacer pacer;
  play_timeline(console, pacer, ad);
  end_show_holding_credits(console);
}

// The caller on the socket the BBS handed over, its telnet already negotiated.
[[noreturn]] void play_on_socket(const DoorRequest& request, const DropFile& file, int fd,
                                 int key_wait_seconds, const TerminalProfile& profile) {
  TelnetHost host;
  if (request.baud) pace_output(host.core.output, *request.baud);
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
  constexpr int kStandardStreams[] = {STDIN_FILENO, STDOUT_FILENO};
  host.notes_to_system_log = error_output_reaches_caller(kStandardStreams);
  if (request.baud) pace_output(host.core.output, *request.baud);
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
  if (!raw) end_keyboard_not_raw(console);
  play(console, profile, request.ad != nullptr ? *request.ad : built_in_ad());
}

}  // namespace

int run_door(const DoorRequest& request) {
  CallerDescriptors caller;
  const DropFileRead read = read_drop_file(request.drop_file);
  if (!read.file) return refuse(request, read.error, caller);
  const DropFile& file = *read.file;
  caller.fds[2] = file.socket_handle.value_or(-1);
  const TerminalProfile profile =
      door_profile(file.emulation, request.charset, request.terminal_type);
  const auto key_wait = door_key_wait_seconds(
      request.idle_limit.value_or(std::chrono::seconds(kDefaultIdleSeconds)), file.minutes_left);
  const int key_wait_seconds = static_cast<int>(key_wait.count());
  if (request.door_server) {
    const DoorServerConnection connection = connect_to_door_server(*request.door_server);
    if (connection.fd < 0) return refuse(connection.error, caller);
    play_on_socket(request, file, connection.fd, key_wait_seconds, profile);
  }
  if (file.socket_handle) {
    const HandleKind kind = handle_kind(*file.socket_handle);
    if (kind == HandleKind::connection) {
      play_on_socket(request, file, *file.socket_handle, key_wait_seconds, profile);
    }
    if (kind != HandleKind::not_a_socket) {
      return refuse(request, {kDoor32SysHandleLine, handle_fault(*file.socket_handle)}, caller);
    }
    // Some BBSes name the call's socket while they hand the caller over on a pty or pipes: a
    // handle not inherited, with a connection on standard input, is that.
    if (!connection_on_standard_input(request)) {
      return refuse(
          request,
          {kDoor32SysHandleLine, "handle " + std::to_string(*file.socket_handle) +
                                     " is not an open socket, and standard input is no connection"},
          caller);
    }
  } else if (!keys_on_standard_input(request)) {
    return refuse(request, no_caller_on_standard_input(file), caller);
  }
  play_on_standard_streams(request, file, key_wait_seconds, profile);
}

}  // namespace bbs
