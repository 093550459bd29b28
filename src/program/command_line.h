// Reading the command line, before the terminal is touched: the options the program knows, how
// they are spelled, and what they ask for.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_server.h"
#include "render/terminal_profile.h"

namespace bbs {

// An option as the command line spells it and the usage lists it.
struct OptionDefinition {
  std::string_view long_name;    // "--version"
  std::string_view short_name;   // "-h", or empty
  std::string_view value_name;   // the value's name in the usage ("SECONDS"); empty: no value
  std::string_view description;  // its line in the usage
};

// An option found on the command line, with its value when it takes one.
struct GivenOption {
  const OptionDefinition* option = nullptr;
  std::string value;
};

struct ParsedArguments {
  std::vector<GivenOption> given;  // in command-line order
  std::string refusal;             // empty when every argument was understood, else why not
};

// Reads `arguments` (those after the program's name) against the options in `known`. A long
// option's value is the next argument or follows an '=' ("--idle 30", "--idle=30"); a short
// option's is the next argument. Anything else is refused, naming the first argument at fault:
// an unknown option, an argument that is no option, a value missing or given to an option that
// takes none.
ParsedArguments parse_arguments(std::span<const std::string_view> arguments,
                                std::span<const OptionDefinition* const> known);

// The options bbs-ad knows, in the order the usage lists them.
std::span<const OptionDefinition* const> program_options();

// What the program's command line asks for.
enum class Request { play_show, show_usage, show_version, check, export_ans, refuse };

struct CommandLine {
  Request request = Request::play_show;
  std::string refusal;  // for refuse: the line that says why, pointing at --help
  // --telnet: the show is played to a telnet caller on standard input and output.
  bool telnet = false;
  // --door FILE: the show is played as a door to the caller the BBS's drop file describes.
  std::optional<std::string> door_file;
  // --connect HOST:PORT, with --door: the caller is on a connection to the board's door server.
  std::optional<DoorServer> door_server;
  std::optional<int> idle_seconds;      // --idle, 0 to 86400 (0: no limit)
  std::optional<CharacterSet> charset;  // --charset cp437|utf8
  // --terminal TYPE: the family chosen as if the terminal's type (TERM, or a telnet caller's)
  // were TYPE.
  std::optional<std::string> terminal_type;
  // --served: the show is played to a caller whose terminal standard error is (the SSH command
  // sets it): what names the board's files goes to the system log instead.
  bool served = false;
  // --baud BPS: every byte to the viewer paced at BPS bits a second, ten bits a byte.
  std::optional<int> baud;
  // --ad FILE|DIR: the ad file played, or the folder of ad files one is chosen from.
  std::optional<std::string> ad_path;
  // --check FILE (an ad or art file to read) or --export-ans FILE (the .ANS to write).
  std::string tool_file;
};

// The rates --baud takes.
inline constexpr int kLeastBaud = 300;
inline constexpr int kMostBaud = 115200;

// Reads the program's own command line (`argv[0]` is its name). --help wins over --version, a
// refusal over both; with no arguments the show plays. --idle, --charset, --terminal, --baud
// and --ad serve the local terminal, a telnet caller and a door alike; each is refused with a value
// it does not take; --telnet with --door is refused, --connect without --door, and --check or
// --export-ans with a way to play (--check with --ad too, and the two together).
CommandLine read_command_line(int argc, const char* const argv[]);

}  // namespace bbs
