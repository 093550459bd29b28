// The ways the program ends. Each gives the host back and exits; none returns.
#pragma once

#include <string>
#include <string_view>

#include "console/text_console.h"

namespace bbs {

// The normal end: the screen left as it is, the cursor shown at its position, status 0.
[[noreturn]] void end_program(TextConsole& console);

// The one way a failure ends the program: the numbered message with the module name and the
// failing step's location, the key wait when the host is interactive (for the terminal: standard
// input and output both terminals), then the host given back, `note` (when there is one) passed
// to the host for the person who started the program, and status 1.
[[noreturn]] void fatal_error_report(TextConsole& console, int error_number, int location,
                                     std::string_view note = {});

// The keyboard is a terminal whose modes cannot be made raw (at the take-over, or at the one
// after a stop): Enter would never end a line. The error report, with a note that says so.
[[noreturn]] void end_keyboard_not_raw(TextConsole& console);

// The break key at the prompt: ends as the error report ends from its key wait on, status 0.
[[noreturn]] void break_program(TextConsole& console);

// A termination signal from outside: the host given back, then the end by that signal.
[[noreturn]] void end_by_signal(TextConsole& console, int signal_number);

// The host has gone away: given back without writing anything more to it, status 1.
[[noreturn]] void end_terminal_gone(TextConsole& console);

// The report's text after its first carriage return + line feed, without the one after it:
// "File not found in module QT-RM5   at address 1F2E:0052".
std::string error_report_line(int error_number, int location);

}  // namespace bbs
