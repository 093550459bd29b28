/*
 * Builds a drop file's text from one call and makes damaged variants of it. A line builder chosen
 * by kind supplies bare lines, and the call's line ending is added to each when they are joined.
 * The two editing functions work on any finished text, cutting it into lines that keep their own
 * endings, so untouched lines come back byte for byte.
 */
#include "support/drop_files.h"

#include <vector>

namespace bbs::testing {
namespace {

std::vector<std::string> door32_sys_lines(const DoorCall& call) {
  return {std::to_string(call.comm_type),
          std::to_string(call.handle),
          "38400",
          "Ghost Meadow BBS 1.0",
          "17",
          "Ada Lovelace",
          call.user,
          "30",
          std::to_string(call.minutes_left),
          std::to_string(call.emulation),
          std::to_string(call.node)};
}

std::vector<std::string> door_sys_lines(const DoorCall& call) {
  // Each index is one less than the line number in the file; a line not set below stays "0".
  std::vector<std::string> lines(52, "0");
  lines[0] = call.comm_type == 0 ? "COM0:" : "COM1:";
  lines[1] = "38400";
  lines[2] = "8";
  lines[3] = std::to_string(call.node);
  lines[4] = "Y";
  lines[9] = call.user;
  lines[10] = "Lakeside";
  // The time left goes in twice, first in seconds, then in minutes: 60 minutes give "3600" and
  // "60".
  lines[17] = std::to_string(call.minutes_left * 60);
  lines[18] = std::to_string(call.minutes_left);
  lines[19] = call.emulation == 0 ? "NG" : "GR";
  lines[20] = "25";
  return lines;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // The newline stays with its line; a last line without one is kept as it is, and empty text
    // gives no lines.
    lines.push_back(text.substr(start, end == std::string::npos ? end : end + 1 - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string drop_file_text(DropFileKind kind, const DoorCall& call) {
  std::string text;
  const std::vector<std::string> lines =
      kind == DropFileKind::door32_sys ? door32_sys_lines(call) : door_sys_lines(call);
  for (const std::string& line : lines) text += line + call.line_end;
  return text;
}

std::string with_line(const std::string& text, int line, const std::string& replacement) {
  std::vector<std::string> lines = split(text);
  // A line number below 1 or past the end throws std::out_of_range, since 0 wraps round to a huge
  // index.
  std::string& changed = lines.at(static_cast<std::size_t>(line - 1));
  const std::size_t end = changed.find_first_of("\r\n");
  changed = replacement + (end == std::string::npos ? "" : changed.substr(end));
  std::string joined;
  for (const std::string& each : lines) joined += each;
  return joined;
}

std::string cut_before_line(const std::string& text, int line) {
  const std::vector<std::string> lines = split(text);
  std::string joined;
  for (int i = 0; i < line - 1 && i < static_cast<int>(lines.size()); ++i) joined += lines[i];
  return joined;
}

}  // namespace bbs::testing
