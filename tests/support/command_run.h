// Runs another program to its end, as a test's step: a tool that builds, installs or checks
// something, its output kept.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bbs::testing {

struct CommandResult {
  int status = -1;     // the exit status; -1 if it did not exit (a signal ended it)
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs `command` (found on PATH) in `working_directory` (the test's own when empty), with
// `environment` ("NAME=value") added to the test's, standard input /dev/null.
CommandResult run_command(const std::vector<std::string>& command,
                          const std::filesystem::path& working_directory = {},
                          const std::vector<std::string>& environment = {});

// Whether a program of this name is on PATH.
bool program_on_path(const std::string& name);

}  // namespace bbs::testing
