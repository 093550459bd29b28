/*
 * Runs a command in a child process, gathers its standard output and standard error in separate
 * strings, then takes its exit status. The parent reads both pipes together to their ends before
 * it waits for the child, so a child that fills one pipe is not left blocked. A separate helper
 * searches PATH for an executable.
 */
#include "support/command_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace bbs::testing {

CommandResult run_command(const std::vector<std::string>& command,
                          const std::filesystem::path& working_directory,
                          const std::vector<std::string>& environment) {
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int output_pipe[2];
  int error_pipe[2];
  if (pipe2(output_pipe, O_CLOEXEC) != 0 || pipe2(error_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(output_pipe[1], 1);
    dup2(error_pipe[1], 2);
    // putenv keeps the pointer rather than a copy, which is enough here: the strings live until
    // the exec replaces this process.
    for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
    if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held a write end, read would never report the end of the output and the loop
  // below would not finish.
  close(output_pipe[1]);
  close(error_pipe[1]);
  CommandResult result;
  pollfd pipes[2] = {{output_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}};
  std::string* texts[2] = {&result.output, &result.errors};
  while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
    if (poll(pipes, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips a descriptor of -1, the mark of a finished pipe. A nonzero revents may be a
      // hang-up without data, for which read returns 0.
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(pipes[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(pipes[i].fd);
        pipes[i].fd = -1;
      }
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty PATH entry, which a shell takes as the current folder, is skipped.
    if (!folder.empty() && access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace bbs::testing
