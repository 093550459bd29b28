/*
 * Parses the input's text and checks the result: a file's fields against their ranges, or a
 * refusal's line number, reason and printed form. The text is then parsed again with its line ends
 * made CR LF, and both results, turned into strings by `outcome`, must match.
 */
#include "drop_file_check.h"

#include <algorithm>
#include <string_view>

#include "door/drop_file.h"
#include "host/printable_text.h"

namespace bbs::fuzz {
namespace {

// `text` with every LF that no CR comes before made CR LF.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test of i comes first, as byte 0 has none before it. A CR LF already there gains no
    // second CR.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string outcome(const DropFileRead& read) {
  if (!read.file) return "line " + std::to_string(read.error.line) + ": " + read.error.what;
  const DropFile& file = *read.file;
  // -1 stands for no handle; out_of_range refuses it as a real one.
  return "handle " + std::to_string(file.socket_handle.value_or(-1)) + " local " +
         std::to_string(file.local) + " minutes " + std::to_string(file.minutes_left.count()) +
         " emulation " + std::to_string(static_cast<int>(file.emulation)) + " node " +
         std::to_string(file.node) + " user '" + file.user + "'";
}

std::string out_of_range(const DropFile& file) {
  if (file.emulation > DoorEmulation::maxgfx) return "an emulation past MaxGfx";
  if (file.minutes_left.count() < 0) return "negative minutes left";
  if (file.node < 0) return "a negative node";
  if (file.socket_handle && *file.socket_handle < 0) return "a negative socket handle";
  if (file.socket_handle && file.kind != DropFileKind::door32_sys) {
    return "a socket handle from a DOOR.SYS";
  }
  if (file.user.find('\n') != std::string::npos) return "a line feed in the user name";
  return "";
}

}  // namespace

std::string drop_file_failure(std::span<const std::uint8_t> input) {
  // With no first byte there is no form to choose, and the size less one below would wrap.
  if (input.empty()) return "";
  const DropFileKind kind = (input[0] & 1) == 0 ? DropFileKind::door32_sys : DropFileKind::door_sys;
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  const DropFileRead read = parse_drop_file(kind, text);

  if (read.file) {
    if (const std::string fault = out_of_range(*read.file); !fault.empty()) return fault;
    if (read.file->kind != kind) return "read as the other form";
  } else {
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    if (read.error.line < 1 || read.error.line > lines + 1) {
      return "the error names line " + std::to_string(read.error.line) + " of " +
             std::to_string(lines);
    }
    if (read.error.what.empty()) return "an error with no reason";
    // The longest reason quotes 40 characters of a field, a few dozen more around them.
    if (read.error.what.size() > 300) return "an error line that grows with its field";
    // The line is looked at after printable_text, so a control byte quoted from a field must be
    // gone by here.
    const std::string line = printable_text(drop_file_error_line("DOOR32.SYS", read.error));
    if (std::any_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
      return "a control byte in the error line";
    }
  }
  // Done for refused files too: their line number and reason must also stay the same.
  const DropFileRead crlf = parse_drop_file(kind, with_crlf(text));
  if (outcome(crlf) != outcome(read)) {
    return "CR LF reads otherwise: '" + outcome(crlf) + "' against '" + outcome(read) + "'";
  }
  return "";
}

}  // namespace bbs::fuzz
