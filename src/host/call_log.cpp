/*
 * Builds one line from a call's record and hands it to syslog, and sends the sysop's notes the
 * same way at a higher priority. The terminal type, user and ad pass through shown_field, so none
 * of them can stretch the line without bound. Both senders open and close the log around a single
 * message and keep nothing between calls.
 */
#include "host/call_log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <syslog.h>

#include <cstdio>

#include "host/printable_text.h"

namespace bbs {
namespace {

constexpr std::size_t kLongestField = 40;

// A terminal type or a user's name as the line shows it: printable, cut at kLongestField bytes.
std::string shown_field(std::string_view text) {
  // Cut before escaping, so an escape is never split: 41 bytes become the first 40, escaped, and
  // then "...". With four characters to an escaped byte, the result can be longer than 40.
  std::string shown = printable_text(text.substr(0, kLongestField), kInTheLog);
  if (text.size() > kLongestField) shown += "...";
  return shown;
}

}  // namespace

std::string call_log_line(const CallRecord& record) {
  char length[32];
  // The remainder is padded to three digits: 61005 ms gives "61.005 s", not "61.5 s".
  std::snprintf(length, sizeof length, "%lld.%03lld s",
                static_cast<long long>(record.length.count() / 1000),
                static_cast<long long>(record.length.count() % 1000));
  std::string line = "call from ";
  line += record.peer.empty() ? "unknown" : record.peer;
  if (record.node) line += ", node " + std::to_string(*record.node);
  if (!record.user.empty()) line += ", user " + shown_field(record.user);
  if (!record.ad.empty()) line += ", ad " + shown_field(record.ad);
  line += ", terminal ";
  line += record.terminal_type.empty() ? "(none)" : shown_field(record.terminal_type);
  line += ", " + std::to_string(record.columns) + "x" + std::to_string(record.rows);
  line += ", " + record.ending;
  line += ", ";
  line += length;
  return line;
}

std::string peer_of(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  // Fails for a pipe, a terminal or a socket with no peer; the empty result is logged as
  // "unknown".
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  int port = 0;
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  } else {
    return "";
  }
  return std::string(text) + " " + std::to_string(port);
}

void log_note(std::string_view line) {
  // Only the bytes that could act on a log reader's terminal are escaped.
  const std::string shown = printable_text(line, kInTheLog);
  openlog("bbs-ad", LOG_PID, LOG_DAEMON);
  // The text is an argument, never the format, so a percent sign in it stays plain text.
  syslog(LOG_WARNING, "%s", shown.c_str());
  closelog();
}

void log_call(const CallRecord& record) {
  openlog("bbs-ad", LOG_PID, LOG_DAEMON);
  syslog(LOG_INFO, "%s", call_log_line(record).c_str());
  closelog();
}

}  // namespace bbs
