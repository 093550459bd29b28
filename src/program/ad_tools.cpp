/*
 * Runs the two tools that play nothing. A check reads its file as an ad or as art, prints what it
 * finds and returns the worst status met; an ad's picture goes through the same art findings as a
 * plain art file. An export first settles on an ad with its picture loaded, then turns the page
 * and a title into bytes and writes them. Each failure of an export goes through one helper, which
 * prints the line and gives the status.
 */
#include "program/ad_tools.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ad/ad_check.h"
#include "ad/ad_choice.h"
#include "ad/ad_file.h"
#include "art/ans_export.h"
#include "art/art_check.h"
#include "host/error_line.h"
#include "host/printable_text.h"

namespace bbs {
namespace {

constexpr int kExportFailed = 2;

void write_finding(std::string_view line) {
  write_all(STDOUT_FILENO, printable_text(line, kInTheLog) + "\n");
}

// The art's lines; the status they come to.
int write_art_findings(const ArtPage& art, const std::string& path) {
  // The status only rises: a warning counts while it is still 0, so a blocking finding followed by
  // a warning stays at 2.
  int status = kCheckPlays;
  for (const ArtFinding& finding : art_check_findings(art, path)) {
    write_finding(finding.where + ": " + finding.text);
    if (finding.blocks_play) {
      status = kCheckCannotPlay;
    } else if (finding.warning && status == kCheckPlays) {
      status = kCheckWarnings;
    }
  }
  return status;
}

int check_ad(const std::string& path) {
  const AdRead read = read_ad_file(path);
  if (!read.ad) {
    write_finding(read.error);
    return kCheckCannotPlay;
  }
  const Advertisement& ad = *read.ad;
  int status = write_art_findings(*ad.picture.art, path + ", picture");
  const std::vector<std::string> findings = ad_findings(ad, path);
  for (const std::string& finding : findings) write_finding(finding);
  // Findings about the ad itself are warnings at most: they lift 0 to 1 and leave a picture's 2
  // alone.
  if (!findings.empty() && status == kCheckPlays) status = kCheckWarnings;
  write_finding(path + ": the ad '" + ad.name + "', " + std::to_string(ad.marquee.message.size()) +
                " characters of marquee, " + std::to_string(ad.credits.lines.size()) +
                " credit lines" + (status == kCheckPlays ? ": plays as drawn" : ""));
  return status;
}

// The title an ad's export carries: its first credit line, or its name when it has none.
std::string export_title(const Advertisement& ad) {
  return ad.credits.lines.empty() ? ad.name : ad.credits.lines.front();
}

int refuse_export(const std::string& line) {
  write_error_line(STDERR_FILENO, line);
  return kExportFailed;
}

}  // namespace

int check_file(const std::string& path) {
  // The extension is matched exactly, case included: `x.TOML` is read as art.
  if (std::filesystem::path(path).extension() == ".toml") return check_ad(path);
  const ArtRead read = read_art_file(path);
  if (!read.page) {
    write_finding(read.error);
    return kCheckCannotPlay;
  }
  const int status = write_art_findings(*read.page, path);
  if (status == kCheckPlays) write_finding(path + ": plays as drawn");
  return status;
}

int export_ans_file(const std::string& path, const std::optional<std::string>& ad_path) {
  std::optional<Advertisement> ad;
  if (ad_path) {
    AdChoice choice = choose_ad(*ad_path, [](const std::string& skipped) {
      write_error_line(STDERR_FILENO, skipped + " (skipped)");
    });
    if (!choice.ad) return refuse_export(choice.error);
    ad = std::move(choice.ad);
  } else {
    ad = built_in_ad();
    ArtRead read = read_art_file(ad->picture.screen_image);
    if (!read.page) return refuse_export(read.error);
    ad->picture.art = std::move(read.page);
  }
  const std::string bytes = export_ans(*ad->picture.art, export_title(*ad));
  // Opening empties a file already there, so it comes after the ad and its picture have loaded.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return refuse_export(path + ": " + std::strerror(errno));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a disk that fills up at the end shows in the test
  // below.
  out.close();
  if (!out) return refuse_export(path + ": the export could not be written");
  return 0;
}

}  // namespace bbs
