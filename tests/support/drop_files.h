// Drop files as a BBS writes them for a door, built from the fields a test names.
#pragma once

#include <string>

#include "door/drop_file.h"

namespace bbs::testing {

// The call a drop file describes. DOOR.SYS has no handle: its COM port is COM0: for comm type 0
// and COM1: otherwise, its graphics NG for emulation 0 and GR otherwise.
struct DoorCall {
  int comm_type = 2;  // 0 local, 2 telnet
  int handle = -1;    // the socket's descriptor, or -1: standard input and output
  int minutes_left = 60;
  int emulation = 1;  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGfx
  int node = 1;
  std::string user = "Ada Caller";
  std::string line_end = "\r\n";
};

// The text of a drop file of `kind` for `call`, every line ended with its line_end.
std::string drop_file_text(DropFileKind kind, const DoorCall& call);

// The text with line `line` (from 1) replaced by `replacement`, or removed from `line` on when
// `replacement` is cut (the file then ends before it).
std::string with_line(const std::string& text, int line, const std::string& replacement);
std::string cut_before_line(const std::string& text, int line);

}  // namespace bbs::testing
