/*
 * Turns one process's measurements into a line of seven space-separated fields and back, and
 * gathers such lines from a directory. format_report and parse_report must keep the same field
 * order and types, since nothing in the line names a field. Input that does not fit becomes an
 * empty optional, and read_reports leaves such files out.
 */
#include "call_report.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace bbs::bench {

std::optional<long> vm_hwm_kib(std::string_view status_text) {
  constexpr std::string_view key = "VmHWM:";
  for (std::size_t at = status_text.find(key); at != std::string_view::npos;
       at = status_text.find(key, at + 1)) {
    // The key counts only at the start of a line; the same text in the middle of another line is
    // passed over.
    if (at != 0 && status_text[at - 1] != '\n') continue;
    std::string_view rest = status_text.substr(at + key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    long kib = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kib);
    if (error != std::errc() || end == rest.data()) return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (rest.substr(0, 3) != " kB") return std::nullopt;
    return kib;
  }
  return std::nullopt;
}

std::string format_report(const CallReport& report) {
  char line[160];
  std::snprintf(line, sizeof line, "%ld %.6f %.6f %ld %d %lld %d\n", report.peak_rss_kib,
                report.user_s, report.system_s, report.voluntary_switches, report.status,
                report.exec_ns, report.peer_port);
  return line;
}

std::optional<CallReport> parse_report(std::string_view line) {
  // sscanf needs a terminating zero, which a string_view does not promise, hence the copy.
  const std::string text(line);
  CallReport report;
  if (std::sscanf(text.c_str(), "%ld %lf %lf %ld %d %lld %d", &report.peak_rss_kib, &report.user_s,
                  &report.system_s, &report.voluntary_switches, &report.status, &report.exec_ns,
                  &report.peer_port) != 7) {
    return std::nullopt;
  }
  return report;
}

std::vector<CallReport> read_reports(const std::filesystem::path& dir) {
  std::vector<CallReport> reports;
  DIR* entries = opendir(dir.c_str());
  if (entries == nullptr) return reports;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    // A name with a dot is "." or "..", or a report still being written.
    if (name.find('.') != std::string_view::npos) continue;
    const int fd = openat(dirfd(entries), entry->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[256];
    // One read takes a whole report: format_report writes at most 159 characters, and 256 fit
    // here.
    const ssize_t n = read(fd, text, sizeof text);
    close(fd);
    if (n <= 0) continue;
    if (const auto report = parse_report(std::string_view(text, static_cast<std::size_t>(n)))) {
      reports.push_back(*report);
    }
  }
  closedir(entries);
  return reports;
}

}  // namespace bbs::bench
