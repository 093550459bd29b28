#include "call_report.h"

#include <fstream>
#include <sstream>

namespace bbs::bench {

std::optional<long> vm_hwm_kib(std::string_view status_text) {
  constexpr std::string_view key = "VmHWM:";
  for (std::size_t at = status_text.find(key); at != std::string_view::npos;
       at = status_text.find(key, at + 1)) {
    if (at != 0 && status_text[at - 1] != '\n') continue;
    std::istringstream in(std::string(status_text.substr(at + key.size(), 32)));
    long kib = 0;
    std::string unit;
    if (in >> kib >> unit && unit == "kB") return kib;
    return std::nullopt;
  }
  return std::nullopt;
}

std::string format_report(const CallReport& report) {
  std::ostringstream out;
  out.precision(9);
  out << report.peak_rss_kib << ' ' << report.user_s << ' ' << report.system_s << ' '
      << report.voluntary_switches << ' ' << report.status << ' ' << report.exec_ns << ' '
      << report.peer_port << '\n';
  return out.str();
}

std::optional<CallReport> parse_report(std::string_view line) {
  std::istringstream in{std::string(line)};
  CallReport report;
  if (in >> report.peak_rss_kib >> report.user_s >> report.system_s >> report.voluntary_switches >>
      report.status >> report.exec_ns >> report.peer_port) {
    return report;
  }
  return std::nullopt;
}

std::vector<CallReport> read_reports(const std::filesystem::path& dir) {
  std::vector<CallReport> reports;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".part") continue;  // still being written
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (const auto report = parse_report(text)) reports.push_back(*report);
  }
  return reports;
}

}  // namespace bbs::bench
