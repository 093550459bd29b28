/*
 * Loads one ad, either from the file named or from a folder's candidates. For a folder, a
 * candidate is picked, read and, if it fails, struck from the list before the next pick, so no
 * file is tried twice and the loop must end.
 */
#include "ad/ad_choice.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "ad/ad_file.h"

namespace bbs {
namespace {

std::size_t pick_at_random(std::size_t count) {
  std::random_device device;
  return std::uniform_int_distribution<std::size_t>(0, count - 1)(device);
}

// The folder's ad files, `*.toml` that are regular files (or links to them), in name order.
std::vector<std::string> ad_files_in(const std::filesystem::path& folder, std::error_code& error) {
  std::vector<std::string> files;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // An entry whose type cannot be found out is passed over, without ending the listing as an
    // error in `error` would.
    std::error_code ignored;
    if (entry->path().extension() == ".toml" && entry->is_regular_file(ignored)) {
      files.push_back(entry->path().string());
    }
  }
  // A folder's own order is unspecified; sorting gives pick's indexes a fixed meaning.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

AdChoice choose_ad(const std::string& path, const std::function<void(const std::string&)>& skipped,
                   const std::function<std::size_t(std::size_t)>& pick) {
  AdChoice choice;
  struct stat status {};
  // A path that cannot be examined goes on to read_ad_file too, which then reports the error.
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    AdRead read = read_ad_file(path);
    choice.ad = std::move(read.ad);
    choice.error = std::move(read.error);
    return choice;
  }
  std::error_code error;
  std::vector<std::string> files = ad_files_in(path, error);
  if (error) {
    choice.error = path + ": " + error.message();
    return choice;
  }
  if (files.empty()) {
    choice.error = path + ": no ad file (*.toml) in the folder";
    return choice;
  }
  while (!files.empty()) {
    const std::size_t chosen = (pick ? pick : pick_at_random)(files.size()) % files.size();
    AdRead read = read_ad_file(files[chosen]);
    if (read.ad) {
      choice.ad = std::move(read.ad);
      return choice;
    }
    files.erase(files.begin() + static_cast<std::ptrdiff_t>(chosen));
    // The last failure is not passed to skipped, as it becomes choice.error: of three bad ads, two
    // are skipped and the third is returned.
    if (!files.empty()) skipped(read.error);
    choice.error = std::move(read.error);
  }
  return choice;
}

}  // namespace bbs
