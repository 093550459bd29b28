// The drop file a BBS writes for a door it starts: who is calling, on which node, through what
// connection, with what emulation and how many minutes left. Two forms are read, chosen by the
// file's name without regard to case: DOOR32.SYS (one field a line, the call's socket handle on
// line 2) and the 52-line DOOR.SYS. Lines end in CR LF or LF. The file is found in its folder
// whatever the case of its name; a file that cannot be used is an error naming its line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace bbs {

enum class DropFileKind : unsigned char { door32_sys, door_sys };

// What the caller's terminal was said to understand.
enum class DoorEmulation : unsigned char { ascii, ansi, avatar, rip, maxgfx };

struct DropFile {
  DropFileKind kind = DropFileKind::door32_sys;
  // The descriptor of the caller's socket, inherited from the BBS (DOOR32.SYS with comm type 2
  // and a handle of 0 or more); none: the caller is on standard input and output.
  std::optional<int> socket_handle;
  bool local = false;  // comm type 0, or COM0: (the sysop at the board's own console)
  std::chrono::minutes minutes_left{0};
  DoorEmulation emulation = DoorEmulation::ansi;
  int node = 0;
  std::string user;  // the caller's handle (or real name) as the BBS wrote it, possibly empty
};

// Why a drop file cannot be used: the line at fault (0: the file as a whole) and what is wrong.
struct DropFileError {
  int line = 0;
  std::string what;
};

struct DropFileRead {
  std::optional<DropFile> file;  // set when the file could be used
  DropFileError error;           // otherwise why not
};

// The form a drop file's name says it is in ("door32.sys", "DOOR.SYS", "/bbs/node1/Door32.Sys"),
// or none for any other name.
std::optional<DropFileKind> drop_file_kind_named(std::string_view path);

// Reads the text of a drop file of `kind`. Lines past the last field the form has are ignored.
DropFileRead parse_drop_file(DropFileKind kind, std::string_view text);

// Reads the drop file at `path`, or the one in its folder whose name differs from it only in
// case (the first in byte order): its kind by its name, then its text (at most
// kMaxDropFileBytes).
DropFileRead read_drop_file(const std::string& path);

// The longest drop file read: a 52-line DOOR.SYS is well under 2 KiB.
inline constexpr std::size_t kMaxDropFileBytes = 64 * 1024;

// The DOOR32.SYS line that names the socket's handle, for what is found wrong with the handle
// beyond the file.
inline constexpr int kDoor32SysHandleLine = 2;

// The one line that says why the file at `path` cannot be used: "PATH line N: what".
std::string drop_file_error_line(std::string_view path, const DropFileError& error);

}  // namespace bbs
