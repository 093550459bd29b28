/*
 * Reads a BBS's drop file and turns it into a DropFile, or into one fault with the line it is on.
 * The file's name alone picks the form; read_drop_file loads the text and parse_drop_file hands it
 * to that form's parser. Both parsers pull their fields through a FieldReader, which remembers the
 * first fault and answers later requests with harmless defaults, so they run straight through and
 * check for failure once, in finished. The lines are views into the loaded text, so what a
 * DropFile keeps is copied out of them.
 */
#include "door/drop_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/file_lookup.h"
#include "host/error_line.h"

namespace bbs {
namespace {

// The lines each form has, and the fields read from them (counted from 1).
constexpr int kDoor32Lines = 11;
// These numbers must not exceed kDoor32Lines: FieldReader checks the file's length against that
// count once and then indexes without a further check.
constexpr int kDoor32CommType = 1;
constexpr int kDoor32Handle = kDoor32SysHandleLine;
constexpr int kDoor32RealName = 6;
constexpr int kDoor32Alias = 7;
constexpr int kDoor32MinutesLeft = 9;
constexpr int kDoor32Emulation = 10;
constexpr int kDoor32Node = 11;

// As above, each field's line must lie within kDoorSysLines.
constexpr int kDoorSysLines = 52;
constexpr int kDoorSysComPort = 1;
constexpr int kDoorSysNode = 4;
constexpr int kDoorSysUser = 10;
constexpr int kDoorSysMinutesLeft = 19;
constexpr int kDoorSysGraphics = 20;

// A number on a line has at most this many digits, so it always fits an int.
constexpr std::size_t kMaxDigits = 9;

std::string lower_case(std::string_view text) {
  std::string lower(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char past 127 can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The file's lines, each without its LF or CR LF.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // Blank lines are kept, so that positions match the form's line numbers. A final LF adds no
  // empty line: "a\r\nb\r\n" gives "a" and "b", as does the same text without its last line end.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A whole number, blanks around it allowed, a minus sign only where `negative_allowed`.
std::optional<int> whole_number(std::string_view text, bool negative_allowed) {
  text = trimmed(text);
  const bool negative = negative_allowed && text.starts_with('-');
  if (negative) text.remove_prefix(1);
  // Checked after the sign is gone, so a lone "-" is no number and a negative one still has all
  // nine digits. Leading zeros count towards the nine.
  if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Reads the fields of one form from its lines, the first fault kept.
class FieldReader {
 public:
  FieldReader(std::string_view text, int lines_needed, std::string_view form)
      : lines_(lines_of(text)) {
    if (lines_.empty()) {
      error_ = DropFileError{1, std::string("the file is empty; a ") + std::string(form) + " has " +
                                    std::to_string(lines_needed) + " lines"};
    } else if (static_cast<int>(lines_.size()) < lines_needed) {
      error_ = DropFileError{static_cast<int>(lines_.size()) + 1,
                             "missing: the file ends after line " + std::to_string(lines_.size()) +
                                 ", and a " + std::string(form) + " has " +
                                 std::to_string(lines_needed) + " lines"};
    }
  }

  bool failed() const { return error_.has_value(); }
  DropFileError error() const { return error_.value_or(DropFileError{}); }

  std::string_view text(int line) const {
    // After a failure nothing is indexed, which is what keeps a short file's absent lines from
    // being read. Otherwise `line` must be from 1 to the lines_needed given to the constructor.
    return failed() ? std::string_view() : lines_[static_cast<std::size_t>(line - 1)];
  }

  // A whole number from `lowest` to `highest` on `line`, described as `field` if it is not.
  int number(int line, std::string_view field, int lowest, int highest) {
    // The fallback is `lowest`, so a caller gets a value within its range even after a fault;
    // finished then discards the result.
    if (failed()) return lowest;
    const std::optional<int> value = whole_number(text(line), lowest < 0);
    if (!value || *value < lowest || *value > highest) {
      fail(line, std::string(field) + " must be a whole number from " + std::to_string(lowest) +
                     " to " + std::to_string(highest) + ", not " + quoted_text(text(line)));
      return lowest;
    }
    return *value;
  }

  void fail(int line, std::string what) {
    // Later faults are dropped, so the sysop is told of the first one found, and a parser may call
    // this without asking whether the reader has failed.
    if (!failed()) error_ = DropFileError{line, std::move(what)};
  }

  // The widest values whole_number can return with kMaxDigits digits, for fields with no tighter
  // limit.
  static constexpr int kMaxNumber = 999'999'999;
  static constexpr int kMinNumber = -999'999'999;

 private:
  std::vector<std::string_view> lines_;
  std::optional<DropFileError> error_;
};

DropFileRead finished(const FieldReader& reader, DropFile file) {
  if (reader.failed()) return DropFileRead{std::nullopt, reader.error()};
  return DropFileRead{std::move(file), {}};
}

DropFileRead parse_door32_sys(std::string_view text) {
  FieldReader reader(text, kDoor32Lines, "DOOR32.SYS");
  DropFile file;
  file.kind = DropFileKind::door32_sys;
  const int comm_type = reader.number(kDoor32CommType, "the comm type", 0, 2);
  // Type 1 is within the range above, so that it gets this message rather than the general one
  // about numbers.
  if (comm_type == 1) {
    reader.fail(kDoor32CommType,
                "comm type 1 (serial) cannot be served; 0 (local) or 2 (telnet) can");
  }
  // Read whatever the comm type, so a local file with words on this line is refused as well.
  const int handle = reader.number(kDoor32Handle, "the comm handle", FieldReader::kMinNumber,
                                   FieldReader::kMaxNumber);
  // Telnet with a handle below 0 leaves socket_handle empty, which sends run_door to standard
  // input, as for a local call.
  if (comm_type == 2 && handle >= 0) file.socket_handle = handle;
  file.local = comm_type == 0;
  const std::string_view alias = trimmed(reader.text(kDoor32Alias));
  // The real name stands in when the alias line is blank.
  file.user = std::string(alias.empty() ? trimmed(reader.text(kDoor32RealName)) : alias);
  file.minutes_left = std::chrono::minutes(
      reader.number(kDoor32MinutesLeft, "the minutes left", 0, FieldReader::kMaxNumber));
  // The range check must stay with the cast: it keeps a number past 4 from becoming a
  // DoorEmulation, and a fault yields 0.
  file.emulation = static_cast<DoorEmulation>(reader.number(
      kDoor32Emulation, "the emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGfx)", 0, 4));
  file.node = reader.number(kDoor32Node, "the node", 0, FieldReader::kMaxNumber);
  return finished(reader, std::move(file));
}

DropFileRead parse_door_sys(std::string_view text) {
  FieldReader reader(text, kDoorSysLines, "DOOR.SYS");
  DropFile file;
  file.kind = DropFileKind::door_sys;
  // "COM0:" is the board's own console, "COM1:" and on a caller's line; either way the caller is
  // on standard input and output.
  const std::string port = lower_case(trimmed(reader.text(kDoorSysComPort)));
  // Peels "com1:" down to "1". The colon is optional, but the "com" is not: the test below looks
  // for it in `port` itself, so a bare "1:" is refused, and so is "COM:", which has no digits.
  std::string_view digits = port;
  if (digits.starts_with("com")) digits.remove_prefix(3);
  if (digits.ends_with(':')) digits.remove_suffix(1);
  const std::optional<int> port_number = whole_number(digits, false);
  if (!reader.failed() && (!port.starts_with("com") || !port_number)) {
    reader.fail(kDoorSysComPort, "the COM port must be COM0: (local) or COM1: and on, not " +
                                     quoted_text(reader.text(kDoorSysComPort)));
  }
  // An empty port_number does not equal 0, so a bad port is not marked local.
  file.local = port_number == 0;
  file.node = reader.number(kDoorSysNode, "the node", 0, FieldReader::kMaxNumber);
  file.user = std::string(trimmed(reader.text(kDoorSysUser)));
  file.minutes_left = std::chrono::minutes(
      reader.number(kDoorSysMinutesLeft, "the minutes left", 0, FieldReader::kMaxNumber));
  // GR: ANSI graphics; NG: none; 7E: 7-bit, taken as plain text, which sends no byte past 127.
  const std::string graphics = lower_case(trimmed(reader.text(kDoorSysGraphics)));
  if (graphics == "gr") {
    file.emulation = DoorEmulation::ansi;
  } else if (graphics == "ng" || graphics == "7e") {
    file.emulation = DoorEmulation::ascii;
  } else {
    // Also reached when the reader has already failed, since the text is then empty; the earlier
    // fault stays.
    reader.fail(kDoorSysGraphics, "the graphics mode must be GR, NG or 7E, not " +
                                      quoted_text(reader.text(kDoorSysGraphics)));
  }
  return finished(reader, std::move(file));
}

}  // namespace

std::optional<DropFileKind> drop_file_kind_named(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string name =
      lower_case(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // Only the last part of the path counts, in any case: "/bbs/node1/Door32.Sys" is a DOOR32.SYS.
  if (name == "door32.sys") return DropFileKind::door32_sys;
  if (name == "door.sys") return DropFileKind::door_sys;
  return std::nullopt;
}

DropFileRead parse_drop_file(DropFileKind kind, std::string_view text) {
  return kind == DropFileKind::door32_sys ? parse_door32_sys(text) : parse_door_sys(text);
}

DropFileRead read_drop_file(const std::string& path) {
  const std::optional<DropFileKind> kind = drop_file_kind_named(path);
  if (!kind) {
    return DropFileRead{std::nullopt,
                        {0, "not a drop file's name: DOOR32.SYS or DOOR.SYS, in any case"}};
  }
  // Boards spell the name in either case: the file is found in its folder whatever the case of
  // its name, opened non-blocking so a FIFO put in its place cannot hold the door up.
  const int fd = open_ignoring_case(path);
  if (fd < 0)
    return DropFileRead{std::nullopt, {0, std::string("cannot be read: ") + strerror(errno)}};
  struct stat status {};
  std::string text;
  DropFileError error;
  // Turns away folders, devices and FIFOs before the read loop, which expects an end of file.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = {0, "cannot be read: not a regular file"};
  } else {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = {0, std::string("cannot be read: ") + strerror(errno)};
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      // Checked after each read, so the text passes the limit by at most one buffer before reading
      // stops.
      if (text.size() > kMaxDropFileBytes) {
        error = {
            0, "longer than " + std::to_string(kMaxDropFileBytes / 1024) + " KiB: not a drop file"};
        break;
      }
    }
  }
  close(fd);
  // An empty `what` means no fault so far, so each fault set above needs a text.
  if (!error.what.empty()) return DropFileRead{std::nullopt, error};
  return parse_drop_file(*kind, text);
}

std::string drop_file_error_line(std::string_view path, const DropFileError& error) {
  std::string line(path);
  if (error.line > 0) line += " line " + std::to_string(error.line);
  return line + ": " + error.what;
}

}  // namespace bbs
