/*
 * Writes the program's own error lines whole, with outside text made printable and bounded before
 * it is quoted.
 */
#include "host/error_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/printable_text.h"

namespace bbs {

bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A short write moves `done` on and the loop sends the rest; a write interrupted by a signal
    // before any byte went out is tried again.
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::string quoted_text(std::string_view text) {
  const PrintableCut shown = printable_text_cut(text, kLongestQuotedText);
  std::string quoted = "'" + shown.text + "'";
  // The length given is that of the raw text, not of its printable form.
  if (shown.cut) quoted += "... (cut: " + std::to_string(text.size()) + " bytes in all)";
  return quoted;
}

bool write_error_line(int fd, std::string_view text) {
  return write_all(fd, "bbs-ad: " + printable_text(text) + "\n");
}

bool is_terminal_or_file(int fd) {
  struct stat status {};
  return isatty(fd) == 1 || (fstat(fd, &status) == 0 && S_ISREG(status.st_mode));
}

}  // namespace bbs
