/*
 * Builds the usage and version texts and answers a command line that is settled by printing a
 * text. The request picks the text and the stream, and the outcome of the write decides the exit
 * status handed back to the caller. The usage is fixed prose followed by lines generated from
 * program_options(), so a new option there is listed by itself, while the prose has to be edited
 * by hand.
 */
#include "program/usage.h"

#include <unistd.h>

#include <algorithm>

#include "host/error_line.h"

#ifndef BBS_AD_VERSION
#error "the build defines BBS_AD_VERSION, the program's version"
#endif

namespace bbs {
namespace {

// These two and kStatusRefused are also spelled out in the exit status paragraph of kAbout, so
// they change together.
constexpr int kStatusAnswered = 0;
constexpr int kStatusNotWritten = 1;

// Ends right after "Options:" because usage_text() appends the generated lines directly. Line
// breaks are placed by hand, as nothing wraps the text later.
constexpr std::string_view kAbout =
    "Usage: bbs-ad [OPTION]...\n"
    "\n"
    "Plays the Ghost Meadow BBS advertisement once in this terminal: an 80 x 25\n"
    "colour text show with a scrolling marquee, a prompt and two credit lines.\n"
    "The picture is read from plax.bin in the working directory: run bbs-ad from\n"
    "the folder that holds plax.bin (art/ in the source tree). Keys typed during\n"
    "the show wait for the prompt.\n"
    "\n"
    "With --ad FILE it plays the board's own ad that FILE (TOML) describes: its\n"
    "picture (.ANS, .BIN, .XB or a screen image), marquee, prompt, credits and\n"
    "pauses; --ad DIR plays one of DIR's *.toml chosen at random. --check FILE\n"
    "reads an ad or art file and says, one finding a line, what it plays as;\n"
    "--export-ans FILE writes the ad's page as an .ANS with a SAUCE record.\n"
    "\n"
    "Keys at the prompt: Enter answers, Ctrl+C ends, Left/Right/Home/End move.\n"
    "\n"
    "With --telnet it plays to a caller whose telnet connection is standard input\n"
    "and output, as inetd or a systemd socket unit with Accept=yes starts it; with\n"
    "--door, to the caller a BBS's drop file (DOOR32.SYS or DOOR.SYS) names.\n"
    "The terminal's type (TERM, a caller's, or --terminal) chooses what is sent:\n"
    "code page 437 to BBS terminals (syncterm, ansi, pc3, ...), 7-bit DEC\n"
    "sequences to vt100 and its kin, plain lines to dumb, UTF-8 to xterm's kin.\n"
    "\n"
    "Exit status: 0 when the show has run to its end or Ctrl+C ended it at the\n"
    "prompt, 1 after an error report or when the terminal has gone away, 2 for an\n"
    "argument it does not know, a drop file it cannot use, an ad that cannot play,\n"
    "or --telnet without a connection (--check: 0 plays as drawn, 1 warnings,\n"
    "2 cannot play). SIGTERM, SIGINT, SIGQUIT and SIGHUP end it by that signal, the\n"
    "terminal given back first (a door's caller who hangs up: status 1).\n"
    "\n"
    "Options:\n";

// "  -h, --help     print this help and exit": names, then the descriptions in one column.
std::string option_lines() {
  auto names = [](const OptionDefinition& option) {
    // Four blanks fill the place of "-h, ", so long names start in the same column with or without
    // a short one.
    std::string text = option.short_name.empty() ? "    " : std::string(option.short_name) + ", ";
    text += option.long_name;
    if (!option.value_name.empty()) text += " " + std::string(option.value_name);
    return text;
  };
  // A first pass finds the longest name: "-h, --help" takes 10 characters and "    --idle SECONDS"
  // 18, so the former gets 8 blanks. The resize below never cuts a name, since both passes measure
  // the same strings.
  std::size_t width = 0;
  for (const OptionDefinition* option : program_options())
    width = std::max(width, names(*option).size());
  std::string lines;
  for (const OptionDefinition* option : program_options()) {
    std::string name = names(*option);
    name.resize(width, ' ');
    lines += "  " + name + "  " + std::string(option->description) + "\n";
  }
  return lines;
}

}  // namespace

std::string usage_text() {
  return std::string(kAbout) + option_lines();
}

std::string version_text() {
  // The literals are joined at compile time, so BBS_AD_VERSION must be defined as a quoted string.
  return "bbs-ad " BBS_AD_VERSION "\n";
}

int answer_command_line(const CommandLine& command_line, bool output_was_closed) {
  switch (command_line.request) {
    case Request::refuse:
      write_error_line(STDERR_FILENO, command_line.refusal);
      return kStatusRefused;
    case Request::show_usage:
    case Request::show_version: {
      const std::string text =
          command_line.request == Request::show_usage ? usage_text() : version_text();
      const bool written = write_all(STDOUT_FILENO, text);
      // A standard output closed at start has been opened on /dev/null, where writing succeeds, so
      // the write's result alone would report success.
      return written && !output_was_closed ? kStatusAnswered : kStatusNotWritten;
    }
    // Nothing is written for these. Naming them instead of using a default lets the compiler warn
    // when a new Request is not handled.
    case Request::play_show:
    case Request::check:
    case Request::export_ans:
      break;
  }
  return kStatusAnswered;
}

}  // namespace bbs
