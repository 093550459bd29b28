#include "console/file_lookup.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace bbs {
namespace {

// Non-blocking, so that a FIFO or device by that name cannot hang the show at the open; on a
// regular file it changes nothing.
int open_read_only(const std::string& name) {
  int fd;
  do {
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// The entries of `folder` that match `name` without regard to case, sorted so the choice never
// depends on the order the folder lists them in.
std::vector<std::string> case_variants(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return matches;
  while (const dirent* entry = readdir(directory)) {
    if (same_ignoring_case(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  closedir(directory);
  std::sort(matches.begin(), matches.end());
  return matches;
}

}  // namespace

int open_ignoring_case(const std::string& path) {
  const int fd = open_read_only(path);
  if (fd >= 0 || errno != ENOENT) return fd;

  // "name" is looked for in ".", "/name" in "/", "dir/name" in "dir/".
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::vector<std::string> matches =
      name.empty() ? std::vector<std::string>{} : case_variants(folder, name);
  if (matches.empty()) {
    errno = ENOENT;
    return -1;
  }
  return open_read_only(slash == std::string::npos ? matches.front() : folder + matches.front());
}

}  // namespace bbs
