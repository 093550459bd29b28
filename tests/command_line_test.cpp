// The command line read against a table of options, the program's own requests, the usage it
// prints, and text from outside made safe for a terminal.
#include "program/command_line.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/printable_text.h"
#include "program/usage.h"

namespace bbs {
namespace {

// A table like the program's, with options that take values, to show what a value needs.
constexpr OptionDefinition kQuiet{"--quiet", "-q", "", "say less"};
// An empty second field means the option has no short name, and a filled third field means it
// needs a value. The third field is also the word a refusal shows in brackets, as in "needs a
// value (SECONDS)".
constexpr OptionDefinition kIdle{"--idle", "", "SECONDS", "end after SECONDS without a key"};
constexpr OptionDefinition kCharset{"--charset", "-c", "NAME", "the character set"};
// The table holds pointers, not copies, so the definitions have to outlive it. They are constants
// at namespace scope, which also keeps the option pointers that parse() follows valid after the
// call.
const std::vector<const OptionDefinition*> kTable = {&kQuiet, &kIdle, &kCharset};

// The parse as one line: each option found with its value, or the refusal.
std::string parse(const std::vector<std::string_view>& arguments) {
  const ParsedArguments parsed = parse_arguments(arguments, kTable);
  // A refusal replaces the whole line, so options read before the faulty argument do not show:
  // "-q" followed by a bare "-c" gives only the refusal for "-c".
  if (!parsed.refusal.empty()) return "refused: " + parsed.refusal;
  std::string out;
  for (const GivenOption& given : parsed.given) {
    if (!out.empty()) out += " ";
    out += std::string(given.option->long_name);
    // The brackets make an empty value visible. "--idle=" becomes "--idle=[]", which differs from
    // an option that takes no value and is shown by its name alone.
    if (!given.option->value_name.empty()) out += "=[" + given.value + "]";
  }
  return out;
}

TEST(ParseArguments, ReadsOptionsAndTheirValuesAndRefusesTheFirstArgumentAtFault) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string expected;
  };
  // Both spellings of a value, "--idle 30" and "--idle=30", have to give the same result. A
  // refusal quotes the argument as it was typed, so "-c" is named by its short form and not as
  // "--charset". Repeated options are all kept, in the order given.
  const Case cases[] = {
      {{}, ""},
      {{"--quiet"}, "--quiet"},
      {{"-q", "--quiet"}, "--quiet --quiet"},
      {{"--idle", "30"}, "--idle=[30]"},
      {{"--idle=30"}, "--idle=[30]"},
      {{"--idle="}, "--idle=[]"},
      {{"--idle", "--quiet"}, "--idle=[--quiet]"},  // the next argument is the value, whatever
      {{"-c", "utf8", "-q"}, "--charset=[utf8] --quiet"},
      {{"--charset=a=b"}, "--charset=[a=b]"},  // the value starts after the first '='
      {{"--idle"}, "refused: option '--idle' needs a value (SECONDS)"},
      {{"-q", "-c"}, "refused: option '-c' needs a value (NAME)"},
      {{"--quiet=yes"}, "refused: option '--quiet' takes no value"},
      {{"--loud"}, "refused: unknown option '--loud'"},
      {{"--qui"}, "refused: unknown option '--qui'"},  // no abbreviations
      {{"-x", "--loud"}, "refused: unknown option '-x'"},
      {{"-qc", "x"}, "refused: unknown option '-qc'"},  // short options are not bundled
      {{"--"}, "refused: unknown option '--'"},
      {{"--quiet", "file"}, "refused: unexpected argument 'file'"},
      {{"-"}, "refused: unexpected argument '-'"},
      {{""}, "refused: unexpected argument ''"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Each argument gets its own brackets in the failure message, so an empty argument shows as
    // "[]" and one holding spaces is not taken for two.
    for (std::string_view argument : c.arguments) shown += "[" + std::string(argument) + "] ";
    EXPECT_EQ(parse(c.arguments), c.expected) << shown;
  }
}

TEST(CommandLine, TheProgramsOwnRequests) {
  struct Case {
    std::vector<const char*> arguments;  // after the program's name
    Request request;
    std::string refusal;
  };
  // The rows settle which request wins. Usage beats the version in either order, and a faulty
  // argument beats both, even when it comes after a valid "--help".
  const Case cases[] = {
      {{}, Request::play_show, ""},
      {{"--help"}, Request::show_usage, ""},
      {{"-h"}, Request::show_usage, ""},
      {{"--version"}, Request::show_version, ""},
      {{"--version", "--help"}, Request::show_usage, ""},
      {{"--help", "--version"}, Request::show_usage, ""},
      {{"--help", "--bogus"}, Request::refuse, "unknown option '--bogus' (see bbs-ad --help)"},
      {{"-v"}, Request::refuse, "unknown option '-v' (see bbs-ad --help)"},
      {{"plax.bin"}, Request::refuse, "unexpected argument 'plax.bin' (see bbs-ad --help)"},
      {{"--version=2"}, Request::refuse, "option '--version' takes no value (see bbs-ad --help)"},
  };
  for (const Case& c : cases) {
    // The reader expects the program's name first, as main() receives it. Unlike main()'s array,
    // this one has no null pointer after the last argument, so the count is the only bound the
    // reader can rely on.
    std::vector<const char*> argv = {"bbs-ad"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine command_line = read_command_line(static_cast<int>(argv.size()), argv.data());
    // front() on an empty vector is undefined behaviour, and the first row has no arguments, so
    // the emptiness test has to come first.
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments.front());
    EXPECT_EQ(command_line.request, c.request);
    EXPECT_EQ(command_line.refusal, c.refusal);
  }
  // With a count of zero the array pointer may be null, so nothing may be read through it, not
  // even the program's name. The result is the same as for a call without options.
  EXPECT_EQ(read_command_line(0, nullptr).request, Request::play_show) << "not even a name";
}

TEST(CommandLine, TelnetModeAndTheTerminalsOptions) {
  struct Case {
    std::vector<const char*> arguments;  // after the program's name
    std::string refusal;
    // This and the fields below are compared only when the row expects no refusal. In a refused
    // row they just fill the places: the last row gives "--telnet" and still has false here.
    bool telnet;
    std::optional<int> idle_seconds;
    std::optional<CharacterSet> charset;
    // The default lets a row stop early. Rows that set only the speed still have to spell out
    // every field before it, because the values are matched by position.
    std::optional<std::string> terminal_type = std::nullopt;
    std::optional<int> baud = std::nullopt;
  };
  // The table row keeps only a pointer to this string's characters, so the string has to be
  // declared before the table and live as long as it.
  const std::string long_value(5000, 'x');
  const std::string baud_refusal = "option '--baud' takes bits a second from 300 to 115200, not ";
  // Ranges are tested on both sides of their ends: 300 and 115200 are taken for the speed, 299 and
  // 115201 are refused; 86400 is taken for the idle limit, 86401 is refused. A number in range can
  // still be refused for its form, as "0002400" is. The name of a character set is read without
  // regard to case, so "UTF8" is accepted.
  const Case cases[] = {
      {{"--telnet"}, "", true, std::nullopt, std::nullopt},
      {{"--telnet", "--baud", "2400"}, "", true, std::nullopt, std::nullopt, std::nullopt, 2400},
      {{"--baud=300"}, "", false, std::nullopt, std::nullopt, std::nullopt, 300},
      {{"--baud", "115200"}, "", false, std::nullopt, std::nullopt, std::nullopt, 115200},
      {{"--baud", "299"}, baud_refusal + "'299'", false, std::nullopt, std::nullopt},
      {{"--baud", "115201"}, baud_refusal + "'115201'", false, std::nullopt, std::nullopt},
      {{"--baud", "9600bps"}, baud_refusal + "'9600bps'", false, std::nullopt, std::nullopt},
      {{"--baud", "0002400"}, baud_refusal + "'0002400'", false, std::nullopt, std::nullopt},
      {{"--telnet", "--idle", "30"}, "", true, 30, std::nullopt},
      {{"--idle=0", "--telnet"}, "", true, 0, std::nullopt},
      {{"--telnet", "--idle", "86400", "--charset", "UTF8"}, "", true, 86400, CharacterSet::utf8},
      {{"--telnet", "--charset=cp437"}, "", true, std::nullopt, CharacterSet::cp437},
      {{"--telnet", "--idle", "86401"},
       "option '--idle' takes a number of seconds from 0 to 86400, not '86401'",
       true,
       std::nullopt,
       std::nullopt},
      {{"--telnet", "--idle", "-5"},
       "option '--idle' takes a number of seconds from 0 to 86400, not '-5'",
       true,
       std::nullopt,
       std::nullopt},
      {{"--telnet", "--idle", "1e3"},
       "option '--idle' takes a number of seconds from 0 to 86400, not '1e3'",
       true,
       std::nullopt,
       std::nullopt},
      {{"--telnet", "--charset", "latin1"},
       "option '--charset' takes cp437 or utf8, not 'latin1'",
       true,
       std::nullopt,
       std::nullopt},
      // The local terminal takes them too (a ForceCommand or a door sets them).
      {{"--idle", "30"}, "", false, 30, std::nullopt},
      {{"--charset", "utf8"}, "", false, std::nullopt, CharacterSet::utf8},
      {{"--terminal", "ansi-bbs"}, "", false, std::nullopt, std::nullopt, "ansi-bbs"},
      {{"--telnet", "--terminal=vt100", "--charset=utf8"},
       "",
       true,
       std::nullopt,
       CharacterSet::utf8,
       "vt100"},
      {{"--terminal", ""},
       "option '--terminal' takes a terminal type of 1 to 40 printable characters, not ''",
       false,
       std::nullopt,
       std::nullopt},
      {{"--terminal", "x term"},
       "option '--terminal' takes a terminal type of 1 to 40 printable characters, not 'x term'",
       false,
       std::nullopt,
       std::nullopt},
      {{"--terminal", "\x1b[2J"},
       "option '--terminal' takes a terminal type of 1 to 40 printable characters, not '\\x1b[2J'",
       false,
       std::nullopt,
       std::nullopt},
      // A value is quoted by its first 40 characters at most, whatever its length.
      {{"--charset", long_value.c_str()},
       "option '--charset' takes cp437 or utf8, not '" + std::string(40, 'x') +
           "'... (cut: 5000 bytes in all)",
       false,
       std::nullopt,
       std::nullopt},
      {{"--telnet", "--idle"},
       "option '--idle' needs a value (SECONDS)",
       false,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"bbs-ad"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(argument) + " ";
    SCOPED_TRACE(shown);
    const CommandLine command_line = read_command_line(static_cast<int>(argv.size()), argv.data());
    // An empty refusal marks a row that is expected to be accepted. Then every option is compared,
    // including those not given, so one option that wrongly sets another is noticed.
    if (c.refusal.empty()) {
      EXPECT_EQ(command_line.request, Request::play_show);
      EXPECT_EQ(command_line.refusal, "");
      EXPECT_EQ(command_line.telnet, c.telnet);
      // Comparing optionals keeps "not given" apart from zero: "--idle=0" has to yield a present
      // 0, while a row without the option has to yield no value at all.
      EXPECT_EQ(command_line.idle_seconds, c.idle_seconds);
      EXPECT_EQ(command_line.charset, c.charset);
      EXPECT_EQ(command_line.terminal_type, c.terminal_type);
      EXPECT_EQ(command_line.baud, c.baud);
    } else {
      EXPECT_EQ(command_line.request, Request::refuse);
      // The hint at the end is common to all refusals from read_command_line(), so it is added
      // here. parse_arguments(), tested above, returns its refusals without it.
      EXPECT_EQ(command_line.refusal, c.refusal + " (see bbs-ad --help)");
    }
  }
}

TEST(CommandLine, DoorModeTakesTheDropFileAndTheCallersOptions) {
  struct Case {
    std::vector<const char*> arguments;  // after the program's name
    std::string refusal;
    std::optional<std::string> door_file;
    std::optional<int> idle_seconds;
    std::optional<std::string> door_server = std::nullopt;  // as door_server_text gives it
  };
  // A port is read as a number and written back in its plain form, so "localhost:023" comes out as
  // "localhost:23". An IPv6 host keeps its brackets in the text, which separate its colons from
  // the one before the port.
  const Case cases[] = {
      {{"--door", "/bbs/node1/DOOR32.SYS"}, "", "/bbs/node1/DOOR32.SYS", std::nullopt},
      {{"--door=door.sys", "--idle", "60", "--charset", "utf8"}, "", "door.sys", 60},
      {{"--door"}, "option '--door' needs a value (FILE)", std::nullopt, std::nullopt},
      {{"--door="}, "option '--door' takes a drop file", std::nullopt, std::nullopt},
      {{"--telnet", "--door", "DOOR32.SYS"},
       "options '--telnet' and '--door' exclude each other",
       std::nullopt,
       std::nullopt},
      {{"--door", "door32.sys", "--connect", "127.0.0.1:4000"},
       "",
       "door32.sys",
       std::nullopt,
       "127.0.0.1:4000"},
      {{"--connect=[::1]:65535", "--door", "DOOR32.SYS"},
       "",
       "DOOR32.SYS",
       std::nullopt,
       "[::1]:65535"},
      {{"--door", "DOOR32.SYS", "--connect", "localhost:023"},
       "",
       "DOOR32.SYS",
       std::nullopt,
       "localhost:23"},
      {{"--connect", "127.0.0.1:4000"},
       "option '--connect' is for a door: it needs '--door FILE'",
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"bbs-ad"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine command_line = read_command_line(static_cast<int>(argv.size()), argv.data());
    if (c.refusal.empty()) {
      EXPECT_EQ(command_line.request, Request::play_show) << command_line.refusal;
      EXPECT_EQ(command_line.door_file, c.door_file);
      EXPECT_EQ(command_line.idle_seconds, c.idle_seconds);
      // The server is turned into text only when there is one, since dereferencing an empty
      // optional is undefined. When there is none, the empty optional still has to match the row,
      // so a server nobody asked for fails the test.
      EXPECT_EQ(command_line.door_server
                    ? std::optional(door_server_text(*command_line.door_server))
                    : std::nullopt,
                c.door_server);
      EXPECT_FALSE(command_line.telnet);
    } else {
      EXPECT_EQ(command_line.refusal, c.refusal + " (see bbs-ad --help)");
    }
  }
}

TEST(CommandLine, TheAdGoesWithEveryWayToPlayAndTheToolsWithNone) {
  struct Case {
    std::vector<const char*> arguments;  // after the program's name
    // Accepted rows end in different requests here, so the request is stated in each row and
    // cannot be inferred from an empty refusal as in the door test above.
    Request request;
    std::string refusal;  // before " (see bbs-ad --help)"
    std::optional<std::string> ad_path = std::nullopt;
    std::string tool_file = "";
  };
  // "--ad" may stand beside "--export-ans" but not beside "--check", which names its own file.
  // Asking for help changes the request without erasing what was read: "--check board.ans --help"
  // shows the usage and still has "board.ans" as its file.
  const Case cases[] = {
      {{"--ad", "ads/"}, Request::play_show, "", "ads/"},
      {{"--telnet", "--ad=my.toml", "--idle", "30"}, Request::play_show, "", "my.toml"},
      {{"--door", "DOOR32.SYS", "--ad", "my.toml", "--charset", "cp437"},
       Request::play_show,
       "",
       "my.toml"},
      {{"--ad", "my.toml", "--terminal", "vt100"}, Request::play_show, "", "my.toml"},
      {{"--ad", "a.toml", "--ad", "b.toml"}, Request::play_show, "", "b.toml"},  // the last
      {{"--ad="}, Request::refuse, "option '--ad' takes a file name", ""},
      {{"--check", "my.toml"}, Request::check, "", std::nullopt, "my.toml"},
      {{"--check", "board.ans", "--help"}, Request::show_usage, "", std::nullopt, "board.ans"},
      {{"--check", ""}, Request::refuse, "option '--check' takes a file name"},
      {{"--check", "a.toml", "--telnet"},
       Request::refuse,
       "option '--check' plays nothing: it takes no '--telnet' or '--door'"},
      {{"--door", "DOOR.SYS", "--check", "a.toml"},
       Request::refuse,
       "option '--check' plays nothing: it takes no '--telnet' or '--door'"},
      {{"--check", "a.toml", "--ad", "b.toml"},
       Request::refuse,
       "option '--check' takes the file to check alone, not '--ad'"},
      {{"--export-ans", "out.ans"}, Request::export_ans, "", std::nullopt, "out.ans"},
      {{"--export-ans=out.ans", "--ad", "ads/"}, Request::export_ans, "", "ads/", "out.ans"},
      {{"--export-ans", "out.ans", "--check", "a.toml"},
       Request::refuse,
       "options '--check' and '--export-ans' exclude each other"},
      {{"--telnet", "--export-ans", "out.ans"},
       Request::refuse,
       "option '--export-ans' plays nothing: it takes no '--telnet' or '--door'"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"bbs-ad"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine command_line = read_command_line(static_cast<int>(argv.size()), argv.data());
    // front() needs at least one argument, which each row here has. The second is read only if it
    // exists, because a row such as "--ad=" has just one.
    SCOPED_TRACE(std::string(c.arguments.front()) + " " +
                 (c.arguments.size() > 1 ? c.arguments[1] : ""));
    EXPECT_EQ(command_line.request, c.request);
    EXPECT_EQ(command_line.refusal, c.refusal.empty() ? "" : c.refusal + " (see bbs-ad --help)");
    // After a refusal the paths are not compared, so the values a refused row gives for them have
    // no effect.
    if (c.request != Request::refuse) {
      EXPECT_EQ(command_line.ad_path, c.ad_path);
      EXPECT_EQ(command_line.tool_file, c.tool_file);
    }
  }
}

TEST(Usage, SaysWhatTheProgramNeedsListsEveryOptionAndFitsATerminal) {
  const std::string usage = usage_text();
  EXPECT_TRUE(usage.starts_with("Usage: bbs-ad [OPTION]...\n"));
  for (std::string_view part : {"Ghost Meadow BBS", "plax.bin in the working directory", "art/",
                                "Keys at the prompt:", "Enter", "Ctrl+C", "Exit status: 0",
                                ", 1 after an error report", "2 for an"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // The line breaks at both ends pin the whole line, columns included. Descriptions start after 28
  // characters: here 2 spaces, 10 characters of names and 16 spaces. An option without a short
  // name is indented by 6 instead, so the long names line up too, and "--version" is followed by
  // 13 spaces.
  EXPECT_NE(usage.find("\n  -h, --help                print this help and exit\n"),
            std::string::npos);
  EXPECT_NE(usage.find("\n      --version             print the version and exit\n"),
            std::string::npos);
  EXPECT_NE(usage.find("\n      --idle SECONDS        end a call idle"), std::string::npos);
  // Every option of the table has its line, names first, the description at the end.
  std::vector<std::string> lines;
  std::istringstream in(usage);
  // getline() drops the line break, which is what lets a line be tested below for ending with its
  // description.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (const OptionDefinition* option : program_options()) {
    // The count has to be exactly one: zero means an option is missing from the usage, two that it
    // is listed twice. Matching the name alone would not do, since another line may mention it;
    // the description at the end settles which line is the option's own.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return line.starts_with("  ") &&
                                     line.find(option->long_name) != std::string::npos &&
                                     line.ends_with(option->description);
                            }),
              1)
        << option->long_name;
  }
  for (const std::string& line : lines) {
    // The limit leaves at most 79 characters, so a line never fills the last column of an
    // 80-column terminal.
    EXPECT_LT(line.size(), 80u) << line;
    // Bytes from 0x80 up fail whether char is signed or not: as negative numbers they are below
    // 0x20, as positive ones they are above 0x7E. Tabs fail as well.
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
  // This needs its own check because getline() yields the same last line with or without a final
  // line break.
  EXPECT_TRUE(usage.ends_with("\n"));
}

TEST(Usage, TheVersionIsTheOneTheBuildDefines) {
  // The version macro has to be a string literal, because it is joined to its neighbours at
  // compile time.
  EXPECT_EQ(version_text(), "bbs-ad " BBS_AD_VERSION "\n");
  // Three numbers with dots between them, as CMake's project() takes a version.
  std::string_view version = BBS_AD_VERSION;
  for (int part = 0; part < 3; ++part) {
    // When only digits remain the search returns npos, and removing that many characters would be
    // undefined. The smaller of it and the size takes just what is left.
    const std::size_t digits = std::min(version.find_first_not_of("0123456789"), version.size());
    EXPECT_GT(digits, 0u) << BBS_AD_VERSION;
    version.remove_prefix(digits);
    if (part < 2 && version.starts_with('.')) version.remove_prefix(1);
  }
  EXPECT_EQ(version, "") << BBS_AD_VERSION;
}

TEST(PrintableText, KeepsPrintableTextAndShowsEveryByteThatCouldActOnATerminalAsHex) {
  struct Case {
    std::string_view text;
    std::string_view printable;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it:
  // "\x9b6n" would be read as one number too large for a char. The text with a zero byte needs its
  // length given, or it would end at "a". Malformed UTF-8 is escaped byte by byte: ED A0 80 would
  // encode U+D800 and F4 90 80 80 would encode U+110000, neither of which is a valid character.
  const Case cases[] = {
      {"/srv/bbs/art", "/srv/bbs/art"},
      {"a\\b 'c' ~", "a\\b 'c' ~"},
      {"/home/jos\xc3\xa9/\xe2\x96\x91\xf0\x9f\x91\xbb",
       "/home/jos\xc3\xa9/\xe2\x96\x91\xf0\x9f\x91\xbb"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string_view("a\0b", 3), "a\\x00b"},
      {"\a\b\t\n\r\x7f", "\\x07\\x08\\x09\\x0a\\x0d\\x7f"},
      {"\x9b"
       "6n",
       "\\x9b6n"},  // 8-bit CSI
      {"\xc2\x9b"
       "6n",
       "\\xc2\\x9b6n"},                     // CSI as UTF-8 (U+009B)
      {"\xc2\xa0", "\xc2\xa0"},             // U+00A0, the first character past the C1 controls
      {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong '/'
      {"\xe2\x96", "\\xe2\\x96"},           // cut short
      {"\xe2\x96x", "\\xe2\\x96x"},         // cut short by an ASCII byte
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xff", "\\xff"},
  };
  for (const Case& c : cases) {
    // PrintToString() escapes the raw input in the failure message, so a failing case does not
    // send its control bytes to the terminal running the tests.
    EXPECT_EQ(printable_text(c.text), c.printable) << ::testing::PrintToString(std::string(c.text));
  }
}

TEST(PrintableText, CutKeepsWholeCharactersAndEscapesAndSaysWhetherItCut) {
  struct Case {
    std::string_view text;
    // The limit counts characters of the output, not bytes of the input. An escape counts as four
    // and a whole UTF-8 character as one, so "ab" and the byte 01 need 2 + 4 = 6.
    std::size_t longest;
    std::string_view shown;
    bool cut;
  };
  const Case cases[] = {
      {"abc", 3, "abc", false},
      {"abcd", 3, "abc", true},
      {"", 0, "", false},
      {"ab\x01", 5, "ab", true},  // the escape's four characters do not fit
      {"ab\x01", 6, "ab\\x01", false},
      {"\xe2\x96\x91\xe2\x96\x91", 1, "\xe2\x96\x91", true},  // a UTF-8 character is one
      {"\xe2\x96x", 4, "\\xe2", true},                        // a stray byte escaped, never split
  };
  for (const Case& c : cases) {
    const PrintableCut shown = printable_text_cut(c.text, c.longest);
    EXPECT_EQ(shown.text, c.shown) << ::testing::PrintToString(std::string(c.text));
    // The flag carries what the text cannot: "abc" and "abcd" cut at 3 both give "abc", and only
    // the flag tells that the second lost something.
    EXPECT_EQ(shown.cut, c.cut) << ::testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace bbs
