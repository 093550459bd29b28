#include "console/program_end.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/error_locations.h"
#include "console/error_messages.h"
#include "host/host.h"

namespace bbs {
namespace {

constexpr int kStatusNormal = 0;
constexpr int kStatusError = 1;

// The short delay before the key wait: 200 ms, slept rather than counted out, so the process
// stays idle meanwhile.
constexpr Nanoseconds kReportDelay{200'000'000};

void carriage_return_line_feed(TextConsole& console) {
  new_line(console);
}

[[noreturn]] void finish(TextConsole& console, int status, std::string_view note = {}) {
  console.host.give_back(console.cursor_row, console.cursor_column);
  if (!note.empty()) console.host.tell_operator(note);
  std::exit(status);
}

// Ends the process by `signal_number` with its default action, as if the handler had never been
// installed.
[[noreturn]] void die_by_signal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);  // only if the default action did not end the process
}

// The report's ending from its key wait on: the key prompt on an interactive host, then the
// host given back.
[[noreturn]] void finish_report(TextConsole& console, int status, std::string_view note = {}) {
  Host& host = console.host;
  if (host.interactive()) {
    carriage_return_line_feed(console);
    write_plain(console, "Hit any key to return to system");
    present(console);
    sleep_until(console, time_now(console) + kReportDelay);
    host.discard_pending_keys();
    Keystroke key;
    while (host.read_key(-1, key) == KeyRead::interrupted) handle_host_events(console);
    carriage_return_line_feed(console);
  }
  present(console);
  finish(console, status, note);
}

}  // namespace

std::string error_report_line(int error_number, int location) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", kCodeSegment & 0xFFFF, location & 0xFFFF);
  std::string line(error_message(error_number));
  line += " in module ";
  line += kModuleName;
  line += " at address ";
  line += address;
  return line;
}

void end_program(TextConsole& console) {
  present(console);
  finish(console, kStatusNormal);
}

void fatal_error_report(TextConsole& console, int error_number, int location,
                        std::string_view note) {
  carriage_return_line_feed(console);
  write_plain(console, error_report_line(error_number, location));
  carriage_return_line_feed(console);
  finish_report(console, kStatusError, note);
}

void end_keyboard_not_raw(TextConsole& console) {
  fatal_error_report(console, kDeviceIoError, kLocationTakeOver,
                     "the terminal's keyboard could not be switched to raw input");
}

void break_program(TextConsole& console) {
  finish_report(console, kStatusNormal);
}

void end_by_signal(TextConsole& console, int signal_number) {
  console.host.give_back(console.cursor_row, console.cursor_column);
  die_by_signal(signal_number);
}

void end_terminal_gone(TextConsole& console) {
  finish(console, kStatusError);
}

}  // namespace bbs
