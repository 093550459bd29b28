#include "program/ad_tools.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "ad/ad_check.h"
#include "ad/ad_file.h"
#include "ad/ad_picture.h"
#include "host/error_line.h"
#include "host/printable_text.h"

namespace bbs {
namespace {

void write_finding(std::string_view line) {
  write_all(STDOUT_FILENO, printable_text(line, kInTheLog) + "\n");
}

int drawn_cells(const VideoBuffer& page) {
  int count = 0;
  for (const Cell& cell : page.cells) count += drawn(cell) ? 1 : 0;
  return count;
}

}  // namespace

int check_file(const std::string& path) {
  if (std::filesystem::path(path).extension() == ".toml") {
    const AdRead read = read_ad_file(path);
    if (!read.ad) {
      write_finding(read.error);
      return kCheckCannotPlay;
    }
    const std::vector<std::string> findings = ad_findings(*read.ad, path);
    for (const std::string& finding : findings) write_finding(finding);
    write_finding(path + ": the ad '" + read.ad->name + "', its picture of " +
                  std::to_string(drawn_cells(*read.ad->picture.page)) + " drawn cells, " +
                  std::to_string(read.ad->credits.lines.size()) + " credit lines" +
                  (findings.empty() ? ": plays as drawn" : ""));
    return findings.empty() ? kCheckPlays : kCheckWarnings;
  }
  const PictureRead read = read_ad_picture(path);
  if (!read.page) {
    write_finding(read.error);
    return kCheckCannotPlay;
  }
  write_finding(path + ": screen image, " + std::to_string(drawn_cells(*read.page)) +
                " drawn cells: plays as drawn");
  return kCheckPlays;
}

}  // namespace bbs
