// The real program on a terminal whose keyboard cannot be switched to raw input: it runs in a
// background process group that nothing can bring to the foreground (an orphaned one), where
// the system refuses every change of the terminal's modes. Left in line mode, Enter would never
// answer the prompt; the program ends with the error report instead.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a session whose controlling terminal is `slave`, led by a process that only waits, and
// in it the program in a process group of its own whose parent has left: an orphaned
// background group. The test process adopts the program, so it can wait for it. Returns the
// session's leader.
pid_t start_in_orphaned_group(int slave, const std::filesystem::path& directory) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t leader = fork();
  if (leader != 0) return leader;
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  if (fork() != 0) {
    for (;;) pause();  // the leader keeps the terminal controlling the session
  }
  const pid_t parent = getpid();
  if (fork() != 0) _exit(0);  // the program's parent leaves it
  setpgid(0, 0);
  while (getppid() == parent) usleep(1000);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (chdir(directory.c_str()) != 0) _exit(126);
  setenv("TERM", "xterm", 1);
  unsetenv("COLORTERM");
  execl(BBS_AD_BINARY, BBS_AD_BINARY, static_cast<char*>(nullptr));
  _exit(127);
}

// Ends the processes the test has adopted, all but the session's leader.
void kill_adopted_children(pid_t leader) {
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
  pid_t child = 0;
  while (in >> child) {
    if (child != leader) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
}

TEST(TakeOver, AKeyboardThatCannotBeMadeRawEndsWithTheErrorReport) {
  testing::ShowDirectory show;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const pid_t leader = start_in_orphaned_group(slave, show.path());
  ASSERT_GT(leader, 0);
  close(slave);

  testing::EmulatedTerminal screen(25, 80);
  std::string output;
  int status = -1;
  pid_t ended = 0;
  bool typed = false;
  bool reported = false;
  const auto deadline = Clock::now() + testing::kGenerousTimeout;
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    const bool readable = poll(&pfd, 1, 20) > 0;
    if (readable) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
        screen.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      }
    }
    // A key at the report's key wait: in line mode it comes only with Enter.
    if (!typed && screen.text().find("Hit any key") != std::string::npos) {
      reported = screen.text().find("Device I/O error in module QT-RM5   at address 1F2E:0010") !=
                 std::string::npos;
      EXPECT_EQ(write(master, "x\r", 2), 2);
      typed = true;
    }
    if (ended <= 0) ended = waitpid(-1, &status, WNOHANG);
    if ((ended > 0 && !readable) || Clock::now() >= deadline) break;
  }
  if (ended <= 0) kill_adopted_children(leader);
  kill(leader, SIGKILL);
  waitpid(leader, nullptr, 0);
  close(master);
  ASSERT_GT(ended, 0) << "the program is still running:\n" << screen.text();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(reported) << screen.text();
  EXPECT_NE(output.find("bbs-ad: the terminal's keyboard could not be switched to raw input"),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace bbs
