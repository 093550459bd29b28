// A picture that cannot be loaded, through the real program in a pseudo-terminal: the report as
// ever, then, with the terminal given back, a note on standard error that says which file was
// looked for where, what was wrong with it, and where to run the show from.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/temp_dir.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::ErrorOutput;
using testing::PtySession;

constexpr std::string_view kAdvice = " (run it from the folder that holds plax.bin, such as art/)";

// A header announcing a body of 4000 bytes, word by word, least significant byte first.
const std::string kHeader = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the show in `dir` to the end of its report, the key wait answered. Returns how it ended.
testing::ExitResult run_to_the_end_of_the_report(PtySession& session, std::string_view report) {
  EXPECT_TRUE(session.wait_for_text(4, 1, "Hit any key to return to system"));
  EXPECT_EQ(session.screen().text_at(2, 1, static_cast<int>(report.size())), report);
  session.type_until_ended(" ");
  return session.wait_for_exit();
}

struct FailureCase {
  const char* what;
  std::function<void(const std::filesystem::path& dir)> make;  // puts the faulty picture in place
  std::string_view report;
  std::string note;  // after "bbs-ad: ", with "DIR" for the directory, before the advice
  bool unprivileged = false;
};

std::string with_directory(std::string note, const std::filesystem::path& dir) {
  note.replace(note.find("DIR"), 3, dir.string());
  return note;
}

TEST(ImageFailureNoteEndToEnd, EachFailureIsExplainedAfterTheReportNamingTheFileAndItsFolder) {
  const FailureCase cases[] = {
      {"missing", [](const std::filesystem::path&) {},
       "File not found in module QT-RM5   at address 1F2E:0052", "no plax.bin in DIR"},
      {"a directory",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / "plax.bin");
       },
       "Path/File access error in module QT-RM5   at address 1F2E:0052",
       "plax.bin in DIR is a directory, not a screen image"},
      {"a header cut short",
       [](const std::filesystem::path& dir) {
         testing::write_file(dir / "plax.bin", kHeader.substr(0, 3));
       },
       "Bad file mode in module QT-RM5   at address 1F2E:0052",
       "plax.bin in DIR is too short: 3 bytes where 7 are needed"},
      {"a body cut short",
       [](const std::filesystem::path& dir) {
         testing::write_file(dir / "plax.bin", kHeader + std::string(100, '\x07'));
       },
       "Bad file mode in module QT-RM5   at address 1F2E:0052",
       "plax.bin in DIR is too short: 107 bytes where 4007 are needed"},
      // Mode bits refuse everyone but root; the program runs as "nobody" when the test is root.
      {"refused by its permissions",
       [](const std::filesystem::path& dir) {
         std::filesystem::permissions(dir, std::filesystem::perms(0755));
         testing::write_file(dir / "plax.bin", kHeader + std::string(4000, '\x07'));
         std::filesystem::permissions(dir / "plax.bin", std::filesystem::perms::none);
       },
       "Path/File access error in module QT-RM5   at address 1F2E:0052",
       "plax.bin in DIR cannot be read: Permission denied", true},
      // A name that cannot be opened, which no permission overrides.
      {"a symbolic link to itself",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_symlink("plax.bin", dir / "plax.bin");
       },
       "File not found in module QT-RM5   at address 1F2E:0052",
       "plax.bin in DIR cannot be read: Too many levels of symbolic links"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    testing::TempDir notes;
    c.make(dir.path());
    testing::PtyOptions options = testing::in_directory(dir.path());
    options.error_output = ErrorOutput::file;
    options.error_file = notes.path() / "stderr.txt";
    options.unprivileged = c.unprivileged;
    PtySession session(options);
    const testing::ExitResult result = run_to_the_end_of_the_report(session, c.report);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(options.error_file),
              "bbs-ad: " + with_directory(c.note, std::filesystem::canonical(dir.path())) +
                  std::string(kAdvice) + "\n");
    EXPECT_EQ(testing::not_given_back(session), "");
  }
}

// Standard error on the show's terminal: the note comes after the give-back, on the line below
// the report, and garbles nothing. In a file it is kept; into a pipe or a closed standard error
// nothing goes, as the reader may be expecting something else.
TEST(ImageFailureNoteEndToEnd, GoesToATerminalOrAFileOnly) {
  for (ErrorOutput error_output :
       {ErrorOutput::terminal, ErrorOutput::file, ErrorOutput::pipe, ErrorOutput::closed}) {
    SCOPED_TRACE(static_cast<int>(error_output));
    testing::TempDir empty;
    testing::TempDir notes;
    testing::PtyOptions options = testing::in_directory(empty.path());
    options.error_output = error_output;
    options.error_file = notes.path() / "stderr.txt";
    PtySession session(options);
    const testing::ExitResult result = run_to_the_end_of_the_report(
        session, "File not found in module QT-RM5   at address 1F2E:0052");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(testing::not_given_back(session), "");

    const std::string note = "bbs-ad: no plax.bin in " +
                             std::filesystem::canonical(empty.path()).string() +
                             std::string(kAdvice) + "\n";
    const std::string& out = session.output();
    const std::string after_give_back = out.substr(out.rfind("\x1b[?1036r") + 8);
    const bool on_terminal = error_output == ErrorOutput::terminal;
    EXPECT_EQ(after_give_back, on_terminal ? testing::through_line_discipline(note) : "");
    if (on_terminal) {
      EXPECT_EQ(session.screen().text_at(5, 1, 23), "bbs-ad: no plax.bin in ");
    }
    if (error_output == ErrorOutput::file) {
      EXPECT_EQ(read_file(options.error_file), note);
    }
    EXPECT_EQ(session.error_output(), "");
  }
}

}  // namespace
}  // namespace bbs
