// The program under valgrind's memcheck, built as the suite is but linked dynamically: the show
// played in a terminal, three telnet calls at once (one of each character set) and a door call
// each end with no use of an unset value, no bad read or write and no block lost. valgrind ends
// the program with a status of its own when it finds one; its log says where.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/terminal_profile.h"
#include "support/command_run.h"
#include "support/door_launcher.h"
#include "support/pty_session.h"
#include "support/shipped_screens.h"
#include "support/show_directory.h"
#include "support/telnet_caller.h"
#include "support/temp_dir.h"

namespace bbs {
namespace {

namespace fs = std::filesystem;

constexpr int kValgrindFound = 99;  // valgrind's status for a program it found an error in

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder with `bbs-ad`, a script that runs the dynamic program under memcheck, each process
// writing its log to valgrind.PID.log beside it.
class Memcheck {
 public:
  Memcheck() {
    program_ = folder_.write(
        "bbs-ad", "#!/bin/sh\nexec valgrind --error-exitcode=" + std::to_string(kValgrindFound) +
                      " --leak-check=full --errors-for-leak-kinds=definite"
                      " --log-file=" +
                      (folder_.path() / "valgrind.%p.log").string() + " " + BBS_AD_VALGRIND_BINARY +
                      " \"$@\"\n");
    fs::permissions(program_, fs::perms(0755));
  }

  const fs::path& program() const { return program_; }

  // Expects `count` logs, each of a run that ended with no error.
  void expect_clean_runs(std::size_t count) const {
    std::size_t logs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_.path())) {
      if (entry.path().extension() != ".log") continue;
      ++logs;
      const std::string log = read_file(entry.path());
      // On an error, its first reports and the summary: enough to find it.
      const std::size_t summary = log.rfind("ERROR SUMMARY");
      EXPECT_NE(log.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos)
          << log.substr(0, 8000) << "\n...\n"
          << (summary == std::string::npos ? "(no summary)" : log.substr(summary));
    }
    EXPECT_EQ(logs, count);
  }

 private:
  testing::TempDir folder_;
  fs::path program_;
};

// Skips, saying why, where valgrind cannot run the program.
#define SKIP_WITHOUT_VALGRIND()                                                               \
  do {                                                                                        \
    if (std::string_view(BBS_AD_VALGRIND_BINARY).empty()) {                                   \
      GTEST_SKIP() << "valgrind cannot run a program built with the sanitizers";              \
    }                                                                                         \
    if (!testing::program_on_path("valgrind")) {                                              \
      GTEST_SKIP() << "valgrind is not installed (scripts/install-deps.sh test installs it)"; \
    }                                                                                         \
  } while (false)

TEST(UnderValgrind, TheShowInATerminalEndsWithNoError) {
  SKIP_WITHOUT_VALGRIND();
  Memcheck memcheck;
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.colour_mode = ColourMode::truecolor;
  options.command = {memcheck.program().string()};
  testing::PtySession session(options);
  ASSERT_TRUE(session.wait_until_under_way()) << session.screen().text();
  session.type("\r");
  ASSERT_TRUE(session.wait_for(testing::shows_credits)) << session.screen().text();
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  memcheck.expect_clean_runs(1);
}

TEST(UnderValgrind, ThreeTelnetCallsAtOnceEndWithNoError) {
  SKIP_WITHOUT_VALGRIND();
  Memcheck memcheck;
  testing::ShowDirectory show;
  testing::ServedShow served(show.path(), {}, memcheck.program());
  // Code page 437, UTF-8 in the 256 colours, and the DEC set: each glyph table and pen.
  const char* const types[] = {"syncterm", "xterm-256color", "vt100"};
  std::vector<std::unique_ptr<testing::TelnetCaller>> callers;
  for (const char* type : types) {
    callers.push_back(std::make_unique<testing::TelnetCaller>(
        served, testing::CallerOptions{.terminal_type = type}));
    callers.back()->type("\r");  // typed ahead: it answers the prompt when it comes
  }
  for (const std::unique_ptr<testing::TelnetCaller>& caller : callers) {
    EXPECT_TRUE(caller->wait_until_closed()) << caller->screen().text();
    EXPECT_TRUE(testing::shows_credits(caller->screen())) << caller->screen().text();
  }
  for (const pid_t call : served.wait_for_calls(3)) {
    EXPECT_EQ(served.wait_for_call_end(call), 0) << served.log();
  }
  memcheck.expect_clean_runs(3);
}

TEST(UnderValgrind, ADoorCallEndsWithNoError) {
  SKIP_WITHOUT_VALGRIND();
  Memcheck memcheck;
  testing::ShowDirectory show;
  testing::DoorOptions options;
  options.launch = testing::DoorLaunch::inherited_socket;
  options.working_directory = show.path();
  options.program = memcheck.program();
  testing::DoorSession door(options);
  door.type("\r");  // typed ahead: it answers the prompt when it comes
  ASSERT_TRUE(door.wait_for(testing::shows_credits)) << door.screen().text();
  const testing::ExitResult result = door.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << door.error_output();
  memcheck.expect_clean_runs(1);
}

}  // namespace
}  // namespace bbs
