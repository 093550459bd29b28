// A real host terminal whose keyboard is a pipe already holding the typed bytes (redirected
// input: each byte one keystroke) and whose screen is a file, read back after the run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "terminal/host_terminal.h"

namespace bbs::testing {

class RedirectedHost {
 public:
  explicit RedirectedHost(std::string_view typed = "");
  ~RedirectedHost();
  RedirectedHost(const RedirectedHost&) = delete;
  RedirectedHost& operator=(const RedirectedHost&) = delete;

  HostTerminal host;

  // Everything written to the screen so far.
  std::string output() const;
  // The directory the screen file lives in, free for the test's own files.
  const std::filesystem::path& directory() const { return dir_.path(); }

 private:
  TempDir dir_;
  int output_fd_ = -1;
};

}  // namespace bbs::testing
