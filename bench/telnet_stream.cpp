/*
 * Sorts a stream byte by byte into data and commands. `command` and `escape` outlive a call, so a
 * command cut between two reads is taken up where it stopped.
 */
#include "telnet_stream.h"

namespace bbs::bench {
namespace {

constexpr char kIac = '\xff', kSb = '\xfa', kSe = '\xf0', kWill = '\xfb', kDont = '\xfe';

}  // namespace

std::string TelnetStream::take(std::string_view bytes, std::vector<std::string>* commands) {
  std::string data;
  for (const char c : bytes) {
    if (command.empty()) {
      if (c == kIac) {
        command += c;
      } else {
        data += c;
      }
      continue;
    }
    command += c;
    const char verb = command[1];
    bool complete = false;
    if (command.size() == 2) {
      if (verb == kIac) {
        data += kIac;
        command.clear();
        continue;
      }
      // IAC NOP is whole at two bytes; WILL, WONT, DO and DONT wait for their option, SB for its
      // IAC SE.
      complete = verb != kSb && !(verb >= kWill && verb <= kDont);
    } else if (verb == kSb) {
      // The third byte is the option, so even a 255 there starts no escape.
      if (command.size() > 3 && escape) {
        escape = false;
        complete = c == kSe;  // IAC SE ends it; IAC IAC is a 255 within it
      } else if (command.size() > 3) {
        escape = c == kIac;
      }
    } else {
      complete = true;  // a verb and its option
    }
    if (complete) {
      if (commands != nullptr) commands->push_back(command);
      command.clear();
    }
  }
  return data;
}

}  // namespace bbs::bench
