// The program's answers to a command line that asks for no show: the usage, the version, the
// line that refuses an argument, and the status each ends with.
#pragma once

#include <string>

#include "program/command_line.h"

namespace bbs {

// The status of a program that refuses to start: an argument it does not know, a drop file it
// cannot use, --telnet without a connection.
inline constexpr int kStatusRefused = 2;

// What --help prints: what the program is, where it finds its picture, the keys at the prompt,
// the exit statuses and the options.
std::string usage_text();

// What --version prints: "bbs-ad" and the version the build defines.
std::string version_text();

// Answers a command line whose request is not play_show: the usage or the version on standard
// output (status 0; 1 when standard output was closed at start or the write fails, as nothing
// reached the reader), or the refusal as one line on standard error (status 2). Writes no
// escape sequence and leaves the terminal as it is.
int answer_command_line(const CommandLine& command_line, bool output_was_closed);

}  // namespace bbs
