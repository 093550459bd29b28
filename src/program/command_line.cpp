/*
 * Turns the program's arguments into one CommandLine in two passes. The first knows only the shape
 * of options: it matches names against a table, pairs them with their values and stops at the
 * first argument it cannot place. The second gives each option its meaning, checks its value, then
 * checks which options go together. Options are told apart by the address of their definition, so
 * both passes must use the same constants. A refusal from either pass ends up in the result as a
 * request of its own, with its text.
 */
#include "program/command_line.h"

#include <algorithm>
#include <array>
#include <utility>

#include "door/door_server.h"
#include "host/error_line.h"

namespace bbs {
namespace {

// An empty short name means there is none, and an empty value name makes the option a plain switch
// that refuses a value.
constexpr OptionDefinition kHelp{"--help", "-h", "", "print this help and exit"};
constexpr OptionDefinition kVersion{"--version", "", "", "print the version and exit"};
constexpr OptionDefinition kTelnet{"--telnet", "", "",
                                   "play to the telnet caller on standard input/output"};
constexpr OptionDefinition kIdle{"--idle", "", "SECONDS",
                                 "end a call idle at a key wait (300; 0: never)"};
constexpr OptionDefinition kCharset{"--charset", "", "cp437|utf8",
                                    "the terminal's character set, whatever its type"};
constexpr OptionDefinition kDoor{"--door", "", "FILE", "play as a BBS's door, FILE its drop file"};
constexpr OptionDefinition kConnect{"--connect", "", "HOST:PORT",
                                    "with --door: play to the board's door server there"};
constexpr OptionDefinition kTerminal{"--terminal", "", "TYPE",
                                     "play as to a terminal of TYPE, whatever TERM says"};
constexpr OptionDefinition kBaud{"--baud", "", "BPS",
                                 "send at BPS bits a second, as a modem (300-115200)"};
constexpr OptionDefinition kAd{"--ad", "", "FILE|DIR",
                               "play the ad FILE, or one of DIR's *.toml at random"};
constexpr OptionDefinition kCheck{"--check", "", "FILE",
                                  "read an ad or art file, say what it plays as, exit"};
constexpr OptionDefinition kExportAns{"--export-ans", "", "FILE",
                                      "write the ad's page to FILE as .ANS, then exit"};
constexpr OptionDefinition kServed{"--served", "", "",
                                   "play to a caller here: errors to syslog, not shown"};
// An option missing here is unknown to the parser, even if read_command_line has a branch for it.
constexpr std::array<const OptionDefinition*, 13> kProgramOptions = {
    &kHelp,    &kVersion,  &kTelnet, &kDoor, &kConnect, &kServed,   &kIdle,
    &kCharset, &kTerminal, &kBaud,   &kAd,   &kCheck,   &kExportAns};

// The longest terminal type --terminal takes, as the call log keeps them.
constexpr std::size_t kMaxTerminalTypeLength = 40;

// A terminal type: 1 to 40 printable ASCII characters, no space.
bool is_terminal_type(std::string_view text) {
  // Bytes from 0x80 up fail whether char is signed or not: as negative numbers they are below the
  // space, as positive ones above 0x7E.
  return !text.empty() && text.size() <= kMaxTerminalTypeLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The longest idle limit --idle takes: a day.
constexpr int kMaxIdleSeconds = 86400;

// A number of decimal digits alone, from `least` to `most`.
std::optional<int> number_named(std::string_view text, int least, int most) {
  // Six digits are enough for the largest limits, 86400 and 115200, and keep the sum below from
  // overflowing an int. Leading zeros count: `000300` is 300, but `0000300` is refused.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < least || number > most) return std::nullopt;
  return number;
}

}  // namespace

ParsedArguments parse_arguments(std::span<const std::string_view> arguments,
                                std::span<const OptionDefinition* const> known) {
  ParsedArguments parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // "--name=value" names the option before the '='.
    const bool is_long = argument.starts_with("--");
    // For `--idle=60` the '=' is at 6, so the name is `--idle` and the value starts at 7. A short
    // option is never split: npos makes the whole argument its name.
    const std::size_t equals = is_long ? argument.find('=') : std::string_view::npos;
    const std::string_view name = argument.substr(0, equals);
    const auto found =
        std::find_if(known.begin(), known.end(), [&](const OptionDefinition* option) {
          // Without the test for an empty name, an empty argument would match the first option
          // that has no short name.
          return name == (is_long ? option->long_name : option->short_name) && !name.empty();
        });
    if (found == known.end()) {
      // A lone `-` counts as an unexpected argument, not as an option.
      const bool looks_like_option = argument.size() > 1 && argument.starts_with('-');
      parsed.refusal =
          (looks_like_option ? "unknown option " : "unexpected argument ") + quoted_text(argument);
      return parsed;
    }
    const OptionDefinition& option = **found;
    GivenOption given{&option, {}};
    if (option.value_name.empty()) {
      // The '=' alone is enough to refuse: `--help=` fails too, though its value is empty.
      if (equals != std::string_view::npos) {
        parsed.refusal = "option " + quoted_text(name) + " takes no value";
        return parsed;
      }
    } else if (equals != std::string_view::npos) {
      // `--ad=` gives an empty value here; it is left to read_command_line to refuse it.
      given.value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is the value whatever it looks like, so `--ad --telnet` names a file
      // called `--telnet`. The increment keeps it from being read again as an option.
      given.value = arguments[++i];
    } else {
      parsed.refusal =
          "option " + quoted_text(name) + " needs a value (" + std::string(option.value_name) + ")";
      return parsed;
    }
    parsed.given.push_back(std::move(given));
  }
  return parsed;
}

std::span<const OptionDefinition* const> program_options() {
  return kProgramOptions;
}

CommandLine read_command_line(int argc, const char* const argv[]) {
  // The first argument, the program's name, is skipped; with an argc of 0 the range is empty
  // instead of running backwards.
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  const ParsedArguments parsed = parse_arguments(arguments, program_options());
  CommandLine command_line;
  if (!parsed.refusal.empty()) {
    command_line.request = Request::refuse;
    command_line.refusal = parsed.refusal + " (see bbs-ad --help)";
    return command_line;
  }
  // Keeps the first refusal only: the loop goes on after it, but each later check writes its own
  // only while this is empty. A repeated option overwrites its earlier value, yet `--idle x --idle
  // 5` is still refused for the `x`.
  std::string refusal;
  const OptionDefinition* tool = nullptr;  // --check or --export-ans
  for (const GivenOption& given : parsed.given) {
    if (given.option == &kHelp) {
      command_line.request = Request::show_usage;
    } else if (given.option == &kVersion && command_line.request != Request::show_usage) {
      command_line.request = Request::show_version;
    } else if (given.option == &kTelnet) {
      command_line.telnet = true;
    } else if (given.option == &kServed) {
      command_line.served = true;
    } else if (given.option == &kDoor) {
      command_line.door_file = given.value;
      if (given.value.empty() && refusal.empty()) refusal = "option '--door' takes a drop file";
    } else if (given.option == &kConnect) {
      command_line.door_server = door_server_named(given.value);
      if (!command_line.door_server && refusal.empty()) {
        refusal =
            "option '--connect' takes HOST:PORT (a numeric address or localhost, a port from 1 to "
            "65535), "
            "not " +
            quoted_text(given.value);
      }
    } else if (given.option == &kIdle) {
      command_line.idle_seconds = number_named(given.value, 0, kMaxIdleSeconds);
      if (!command_line.idle_seconds && refusal.empty()) {
        refusal = "option '--idle' takes a number of seconds from 0 to 86400, not " +
                  quoted_text(given.value);
      }
    } else if (given.option == &kCharset) {
      command_line.charset = character_set_named(given.value);
      if (!command_line.charset && refusal.empty()) {
        refusal = "option '--charset' takes cp437 or utf8, not " + quoted_text(given.value);
      }
    } else if (given.option == &kBaud) {
      command_line.baud = number_named(given.value, kLeastBaud, kMostBaud);
      if (!command_line.baud && refusal.empty()) {
        refusal = "option '--baud' takes bits a second from 300 to 115200, not " +
                  quoted_text(given.value);
      }
    } else if (given.option == &kAd || given.option == &kCheck || given.option == &kExportAns) {
      if (given.value.empty() && refusal.empty()) {
        refusal = "option " + quoted_text(given.option->long_name) + " takes a file name";
      }
      if (given.option == &kAd) {
        command_line.ad_path = given.value;
      } else {
        // The same tool given twice is accepted, and the last file counts; only two different
        // tools clash.
        if (tool != nullptr && tool != given.option && refusal.empty()) {
          refusal = "options '--check' and '--export-ans' exclude each other";
        }
        tool = given.option;
        command_line.tool_file = given.value;
      }
    } else if (given.option == &kTerminal) {
      if (is_terminal_type(given.value)) {
        command_line.terminal_type = given.value;
      } else if (refusal.empty()) {
        refusal =
            "option '--terminal' takes a terminal type of 1 to 40 printable characters, not " +
            quoted_text(given.value);
      }
    }
  }
  // The checks on combinations wait until the whole line is read, so the order of the options does
  // not matter, and they run only when each value was good.
  if (refusal.empty() && command_line.telnet && command_line.door_file) {
    // A door's caller comes through the BBS, which has spoken telnet with it already.
    refusal = "options '--telnet' and '--door' exclude each other";
  }
  if (refusal.empty() && command_line.door_server && !command_line.door_file) {
    refusal = "option '--connect' is for a door: it needs '--door FILE'";
  }
  if (refusal.empty() && tool != nullptr) {
    // The tools read and write files; they play nothing.
    if (command_line.telnet || command_line.door_file) {
      refusal = "option " + quoted_text(tool->long_name) +
                " plays nothing: it takes no '--telnet' or '--door'";
    } else if (tool == &kCheck && command_line.ad_path) {
      refusal = "option '--check' takes the file to check alone, not '--ad'";
    }
  }
  // A tool replaces only the request to play, so `--help --check FILE` still prints the help.
  if (refusal.empty() && tool != nullptr && command_line.request == Request::play_show) {
    command_line.request = tool == &kCheck ? Request::check : Request::export_ans;
  }
  // Comes last so that a refusal overrides whatever was asked for: `--help --idle x` is refused
  // and prints no help.
  if (!refusal.empty()) {
    command_line.request = Request::refuse;
    command_line.refusal = refusal + " (see bbs-ad --help)";
  }
  return command_line;
}

}  // namespace bbs
