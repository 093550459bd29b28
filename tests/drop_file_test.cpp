/*
 * Checks how drop files are recognised, parsed and reported, first on text in memory and then on
 * files on disk. The parsing tests build a well-formed text with drop_file_text from a DoorCall,
 * damage single lines with with_line or shorten it with cut_before_line, and pass it to
 * parse_drop_file. The last test lays out a small directory tree and goes through read_drop_file,
 * which adds finding the file by name and refusing unsuitable ones. A read gives either a file or
 * an error with a line and a message, so the checks look at read.file before using the fields.
 */
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/drop_files.h"
#include "support/temp_dir.h"

namespace bbs {
namespace {

using testing::DoorCall;
using testing::drop_file_text;
using testing::with_line;

// Joins the given number of copies; zero or less gives an empty string. Below, ten copies of the
// four-character escape \x00 make the 40 characters at which a quoted field is cut.
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Only the last component of the path counts, and it must match as a whole. So a directory called
// door32.sys does not lend its kind to the file inside it, and a .bak ending rules a name out.
TEST(DropFile, KindIsChosenByTheFileNameInAnyCase) {
  struct Case {
    const char* path;
    std::optional<DropFileKind> kind;
  };
  const Case cases[] = {
      {"DOOR32.SYS", DropFileKind::door32_sys},
      {"/bbs/node1/door32.sys", DropFileKind::door32_sys},
      {"Door32.Sys", DropFileKind::door32_sys},
      {"DOOR.SYS", DropFileKind::door_sys},
      {"/tmp/x/door.sys", DropFileKind::door_sys},
      {"/door32.sys/DORINFO1.DEF", std::nullopt},
      {"door32.sys.bak", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(drop_file_kind_named(c.path), c.kind) << c.path;
}

TEST(DropFile, FieldsAreReadFromEitherFormWithEitherLineEnd) {
  // What the reader should make of each file.
  struct Expected {
    // Empty when there is no socket to take over: in a local call, with a negative handle such as
    // -1, and in the DOOR.SYS rows, even the one that is not local.
    std::optional<int> socket_handle;
    bool local;
    std::chrono::minutes minutes_left;
    DoorEmulation emulation;
    int node;
    const char* user;
  };
  struct Case {
    const char* name;
    DropFileKind kind;
    DoorCall call;
    Expected expected;
  };
  constexpr auto ansi = DoorEmulation::ansi;
  // Fields a row leaves out keep the DoorCall defaults, which is why several rows expect 60
  // minutes, node 1 and ANSI without setting them; changing a default breaks those rows. The first
  // row sets its own values: comm type 2 with handle 3 must come back as socket 3, not local, with
  // 42 minutes on node 7.
  const Case cases[] = {
      {"door32 telnet socket, ANSI, CR LF",
       DropFileKind::door32_sys,
       DoorCall{.comm_type = 2, .handle = 3, .minutes_left = 42, .emulation = 1, .node = 7},
       {3, false, std::chrono::minutes(42), ansi, 7, "Ada Caller"}},
      {"door32 telnet on standard input and output, Avatar, LF",
       DropFileKind::door32_sys,
       DoorCall{.handle = -1, .emulation = 2, .line_end = "\n"},
       {std::nullopt, false, std::chrono::minutes(60), DoorEmulation::avatar, 1, "Ada Caller"}},
      {"door32 local, ASCII, LF",
       DropFileKind::door32_sys,
       DoorCall{.comm_type = 0, .handle = 0, .emulation = 0, .line_end = "\n"},
       {std::nullopt, true, std::chrono::minutes(60), DoorEmulation::ascii, 1, "Ada Caller"}},
      {"door32 MaxGfx read as given",
       DropFileKind::door32_sys,
       DoorCall{.emulation = 4},
       {std::nullopt, false, std::chrono::minutes(60), DoorEmulation::maxgfx, 1, "Ada Caller"}},
      {"door32 no alias: the real name",
       DropFileKind::door32_sys,
       DoorCall{.user = ""},
       {std::nullopt, false, std::chrono::minutes(60), ansi, 1, "Ada Lovelace"}},
      {"door.sys GR, CR LF",
       DropFileKind::door_sys,
       DoorCall{.minutes_left = 15, .emulation = 1, .node = 3},
       {std::nullopt, false, std::chrono::minutes(15), ansi, 3, "Ada Caller"}},
      {"door.sys NG, COM0:, LF",
       DropFileKind::door_sys,
       DoorCall{.comm_type = 0, .emulation = 0, .line_end = "\n"},
       {std::nullopt, true, std::chrono::minutes(60), DoorEmulation::ascii, 1, "Ada Caller"}},
  };
  for (const Case& c : cases) {
    const DropFileRead read = parse_drop_file(c.kind, drop_file_text(c.kind, c.call));
    // A fatal check, because the next line dereferences the optional. It ends the whole test, so
    // rows after a failing one do not run, and the message gives the parser's own line and reason.
    ASSERT_TRUE(read.file.has_value())
        << c.name << ": " << read.error.line << " " << read.error.what;
    const DropFile& file = *read.file;
    EXPECT_EQ(file.kind, c.kind) << c.name;
    EXPECT_EQ(file.socket_handle, c.expected.socket_handle) << c.name;
    EXPECT_EQ(file.local, c.expected.local) << c.name;
    EXPECT_EQ(file.minutes_left, c.expected.minutes_left) << c.name;
    EXPECT_EQ(file.emulation, c.expected.emulation) << c.name;
    EXPECT_EQ(file.node, c.expected.node) << c.name;
    EXPECT_EQ(file.user, c.expected.user) << c.name;
  }
}

TEST(DropFile, ValuesMayHaveBlanksAroundThemAndGraphicsAnyCase) {
  const std::string door_sys = with_line(
      with_line(drop_file_text(DropFileKind::door_sys, DoorCall{}), 20, " gr "), 1, "com2");
  const DropFileRead read = parse_drop_file(DropFileKind::door_sys, door_sys);
  ASSERT_TRUE(read.file) << read.error.what;
  EXPECT_EQ(read.file->emulation, DoorEmulation::ansi);
  EXPECT_FALSE(read.file->local);
  const std::string door32 =
      with_line(drop_file_text(DropFileKind::door32_sys, DoorCall{}), 9, "\t 30 ");
  ASSERT_TRUE(parse_drop_file(DropFileKind::door32_sys, door32).file);
  EXPECT_EQ(parse_drop_file(DropFileKind::door32_sys, door32).file->minutes_left,
            std::chrono::minutes(30));
}

// Each row spoils one thing in an otherwise good text, so the line reported can only come from
// that change. The messages are compared in full, so rewording one in the parser means changing
// its row here.
TEST(DropFile, EachMalformedFormNamesItsLine) {
  struct Case {
    DropFileKind kind;
    std::string text;
    int line;
    std::string what;
  };
  const std::string door32 = drop_file_text(DropFileKind::door32_sys, DoorCall{});
  const std::string door_sys = drop_file_text(DropFileKind::door_sys, DoorCall{});
  const Case cases[] = {
      {DropFileKind::door32_sys, "", 1, "the file is empty; a DOOR32.SYS has 11 lines"},
      {DropFileKind::door32_sys, testing::cut_before_line(door32, 11), 11,
       "missing: the file ends after line 10, and a DOOR32.SYS has 11 lines"},
      {DropFileKind::door32_sys, "2\r\n", 2,
       "missing: the file ends after line 1, and a DOOR32.SYS has 11 lines"},
      {DropFileKind::door32_sys, with_line(door32, 1, "telnet"), 1,
       "the comm type must be a whole number from 0 to 2, not 'telnet'"},
      {DropFileKind::door32_sys, with_line(door32, 1, "1"), 1,
       "comm type 1 (serial) cannot be served; 0 (local) or 2 (telnet) can"},
      {DropFileKind::door32_sys, with_line(door32, 2, "0x05"), 2,
       "the comm handle must be a whole number from -999999999 to 999999999, not '0x05'"},
      {DropFileKind::door32_sys, with_line(door32, 9, "-5"), 9,
       "the minutes left must be a whole number from 0 to 999999999, not '-5'"},
      {DropFileKind::door32_sys, with_line(door32, 9, "99999999999"), 9,
       "the minutes left must be a whole number from 0 to 999999999, not '99999999999'"},
      {DropFileKind::door32_sys, with_line(door32, 9, "2147483648"), 9,
       "the minutes left must be a whole number from 0 to 999999999, not '2147483648'"},
      // A field of 60 KB is quoted by its first 40 characters, ten escapes here.
      {DropFileKind::door32_sys, with_line(door32, 11, std::string(60000, '\0')), 11,
       "the node must be a whole number from 0 to 999999999, not '" + repeated("\\x00", 10) +
           "'... (cut: 60000 bytes in all)"},
      {DropFileKind::door32_sys, with_line(door32, 10, "5"), 10,
       "the emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGfx) must be a whole number from 0 "
       "to 4, not '5'"},
      {DropFileKind::door32_sys, with_line(door32, 11, ""), 11,
       "the node must be a whole number from 0 to 999999999, not ''"},
      {DropFileKind::door_sys, testing::cut_before_line(door_sys, 52), 52,
       "missing: the file ends after line 51, and a DOOR.SYS has 52 lines"},
      {DropFileKind::door_sys, with_line(door_sys, 1, "LPT1:"), 1,
       "the COM port must be COM0: (local) or COM1: and on, not 'LPT1:'"},
      {DropFileKind::door_sys, with_line(door_sys, 4, "one"), 4,
       "the node must be a whole number from 0 to 999999999, not 'one'"},
      {DropFileKind::door_sys, with_line(door_sys, 19, "1.5"), 19,
       "the minutes left must be a whole number from 0 to 999999999, not '1.5'"},
      {DropFileKind::door_sys, with_line(door_sys, 20, "RIP"), 20,
       "the graphics mode must be GR, NG or 7E, not 'RIP'"},
  };
  for (const Case& c : cases) {
    const DropFileRead read = parse_drop_file(c.kind, c.text);
    // These checks are not fatal, since nothing below touches read.file; a failing row still lets
    // the others run.
    EXPECT_FALSE(read.file.has_value()) << c.what;
    EXPECT_EQ(read.error.line, c.line) << c.what;
    EXPECT_EQ(read.error.what, c.what);
  }
}

TEST(DropFile, FileIsFoundWhateverTheCaseOfItsNameOrIsAnErrorNamingIt) {
  testing::TempDir dir;
  const std::string door32 = drop_file_text(DropFileKind::door32_sys, DoorCall{});
  const std::string door_sys = drop_file_text(DropFileKind::door_sys, DoorCall{});
  dir.write("door32.sys", door32);  // as one board spells it
  std::filesystem::create_directory(dir.path() / "node2");
  dir.write("node2/Door.Sys", door_sys);
  // Holds the 11-line form on purpose: if this file were picked for DOOR.SYS, the read would fail
  // for want of 52 lines instead of passing unnoticed.
  dir.write("node2/DOOR.SYS.bak", door32);  // only the same name in another case
  std::filesystem::create_directory(dir.path() / "node3");
  dir.write("node3/DOOR.SYS", door_sys);  // the exact name wins over the others
  // Again the other form under this name. Both names mean DOOR.SYS, so the kind alone could not
  // show which file was opened, but 11 lines read as a DOOR.SYS give an error.
  dir.write("node3/door.sys", door32);
  // create_directory makes one level only, so nodes has to exist before the directory named
  // DOOR.SYS can be made inside it.
  std::filesystem::create_directory(dir.path() / "nodes");
  std::filesystem::create_directory(dir.path() / "nodes" / "DOOR.SYS");
  // One byte over the limit, the smallest size that must be refused. The text is nothing but line
  // ends, so if the size were not checked first, the error would be about a line's content and not
  // the length.
  const std::filesystem::path long_file =
      dir.write("DOOR.SYS", std::string(kMaxDropFileBytes + 1, '\n'));
  struct Case {
    std::filesystem::path path;
    std::optional<DropFileKind> read_as;  // the form read, or none: the error line
    std::string line;
  };
  // The node2 and node4 rows expect the same message, whether the file or its whole directory is
  // absent. call.txt is not created either, yet its error is about the name, so the name must be
  // judged before the disk is looked at.
  const Case cases[] = {
      {dir.path() / "DOOR32.SYS", DropFileKind::door32_sys, ""},
      {dir.path() / "Door32.Sys", DropFileKind::door32_sys, ""},
      {dir.path() / "node2" / "DOOR.SYS", DropFileKind::door_sys, ""},
      {dir.path() / "node3" / "DOOR.SYS", DropFileKind::door_sys, ""},
      {dir.path() / "node3" / "Door.sys", DropFileKind::door_sys, ""},  // node3/DOOR.SYS, first
      {dir.path() / "node2" / "DOOR32.SYS", std::nullopt,
       (dir.path() / "node2" / "DOOR32.SYS").string() +
           ": cannot be read: No such file or directory"},
      {dir.path() / "node4" / "DOOR32.SYS", std::nullopt,
       (dir.path() / "node4" / "DOOR32.SYS").string() +
           ": cannot be read: No such file or directory"},
      {dir.path() / "nodes" / "DOOR.SYS", std::nullopt,
       (dir.path() / "nodes" / "DOOR.SYS").string() + ": cannot be read: not a regular file"},
      {long_file, std::nullopt, long_file.string() + ": longer than 64 KiB: not a drop file"},
      {dir.path() / "call.txt", std::nullopt,
       (dir.path() / "call.txt").string() +
           ": not a drop file's name: DOOR32.SYS or DOOR.SYS, in any case"},
  };
  for (const Case& c : cases) {
    const DropFileRead read = read_drop_file(c.path.string());
    // Rows without a form expect an error and stop here, as there is no file to inspect. Their
    // lines carry no line number, because the trouble is with the file as a whole.
    if (!c.read_as) {
      EXPECT_FALSE(read.file.has_value()) << c.path;
      EXPECT_EQ(drop_file_error_line(c.path.string(), read.error), c.line);
      continue;
    }
    ASSERT_TRUE(read.file.has_value()) << c.path << ": " << read.error.what;
    EXPECT_EQ(read.file->kind, *c.read_as) << c.path;
  }
  // With a line number in the error, the number goes between the path and the message.
  EXPECT_EQ(drop_file_error_line("D/DOOR.SYS", DropFileError{20, "bad"}),
            "D/DOOR.SYS line 20: bad");
}

}  // namespace
}  // namespace bbs
