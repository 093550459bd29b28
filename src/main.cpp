// bbs-ad: the Ghost Meadow BBS advertisement, played once in the terminal it is started from,
// with --telnet to a caller whose telnet connection is standard input and output, or with --door
// to a BBS's caller as its drop file describes.
#include <unistd.h>

#include "console/program_end.h"
#include "console/text_console.h"
#include "door/door_refusal.h"
#include "door/door_run.h"
#include "host/error_line.h"
#include "host/output_port.h"
#include "host/pending_output.h"
#include "program/ad_tools.h"
#include "program/chosen_ad.h"
#include "program/command_line.h"
#include "program/standard_streams.h"
#include "program/usage.h"
#include "render/terminal_families.h"
#include "show/credits_hold.h"
#include "show/intro_sequence.h"
#include "telnet/telnet_host.h"
#include "terminal/host_terminal.h"

int main(int argc, char* argv[]) {
  const bbs::ClosedStandardStreams closed = bbs::open_closed_standard_streams();
  const bbs::CommandLine command_line = bbs::read_command_line(argc, argv);
  if (command_line.request == bbs::Request::check) return bbs::check_file(command_line.tool_file);
  if (command_line.request == bbs::Request::export_ans) {
    return bbs::export_ans_file(command_line.tool_file, command_line.ad_path);
  }
  if (command_line.request != bbs::Request::play_show) {
    return bbs::answer_command_line(command_line, closed.output);
  }
  // The ad is read whole before anything is sent: one that cannot play is refused unseen.
  // A door's standard error may be its caller's screen (a board that runs doors on a pty): the
  // board's paths then go to the system log alone.
  constexpr int kCallerStreams[] = {STDIN_FILENO, STDOUT_FILENO};
  const bool door_errors_reach_caller =
      command_line.door_file && bbs::error_output_reaches_caller(kCallerStreams);
  const bbs::ChosenAd chosen =
      bbs::choose_ad_to_play(command_line, door_errors_reach_caller ? bbs::AdNotes::caller
                                           : command_line.door_file ? bbs::AdNotes::both
                                           : command_line.telnet    ? bbs::AdNotes::system_log
                                           : command_line.served    ? bbs::AdNotes::caller
                                                                    : bbs::AdNotes::standard_error);
  if (chosen.refused) return bbs::kStatusRefused;
  const bbs::Advertisement& ad = chosen.ad ? *chosen.ad : bbs::built_in_ad();
  const std::string ad_logged = chosen.ad ? chosen.ad->name : std::string();
  if (command_line.door_file) {
    const auto idle = command_line.idle_seconds;
    return bbs::run_door(bbs::DoorRequest{
        .drop_file = *command_line.door_file,
        .door_server = command_line.door_server,
        .idle_limit = idle ? std::optional(std::chrono::seconds(*idle)) : std::nullopt,
        .charset = command_line.charset,
        .terminal_type = command_line.terminal_type,
        .baud = command_line.baud,
        .input_closed = closed.input,
        .output_closed = closed.output,
        .ad = &ad,
        .ad_logged = ad_logged});
  }
  bbs::Pacer pacer;

  if (command_line.telnet) {
    // Anything but a connection (a BBS's pty, a pipe) would get the offers as garbage and fail
    // at its first read.
    if (!closed.input && !bbs::is_socket(STDIN_FILENO)) {
      bbs::write_error_line(STDERR_FILENO,
                            "option '--telnet' needs a caller's connection, a socket, on standard "
                            "input (a BBS's door takes --door FILE)");
      return bbs::kStatusRefused;
    }
    bbs::TelnetHost host;
    // With the connection closed there is no caller: the call counts as gone from the start.
    if (closed.input || closed.output) host.gone = bbs::CallerGone::no_connection;
    host.core.forced_terminal_type = command_line.terminal_type;
    host.core.forced_charset = command_line.charset;
    host.record.ad = ad_logged;
    if (command_line.baud) bbs::pace_output(host.core.output, *command_line.baud);
    bbs::telnet_take_over(host, STDIN_FILENO, STDOUT_FILENO,
                          command_line.idle_seconds.value_or(bbs::kDefaultIdleSeconds));
    bbs::TextConsole console{host};
    console.plain_lines = bbs::capabilities_of(host.core.profile.family).plain_lines;
    bbs::play_timeline(console, pacer, ad);
    // A BBS terminal leaves the call's screen as the connection closes: the credits are held.
    bbs::end_show_holding_credits(console);
  }

  bbs::HostTerminal host;
  // With standard output closed no one can see the show: the terminal counts as gone from the
  // start, and the first update ends the program.
  if (closed.output) bbs::lose_output(host.core.output);
  host.core.forced_terminal_type = command_line.terminal_type;
  host.core.forced_charset = command_line.charset;
  host.core.idle.seconds = command_line.idle_seconds.value_or(0);
  host.notes_to_system_log = command_line.served;
  if (command_line.baud) bbs::pace_output(host.core.output, *command_line.baud);
  const bool raw = bbs::host_take_over(host, STDIN_FILENO, STDOUT_FILENO);
  bbs::TextConsole console{host};
  console.plain_lines = bbs::capabilities_of(host.core.profile.family).plain_lines;
  // A keyboard left in line mode would never end a line at the prompt.
  if (!raw) bbs::end_keyboard_not_raw(console);
  bbs::intro_sequence(console, pacer, ad);
}
